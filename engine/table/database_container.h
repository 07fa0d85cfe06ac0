// The long field names a database container gives the columns of its tables.
// Keys of such tables may name columns by those names, which the table file
// itself does not hold (its descriptors keep ten characters at most).
#pragma once

#include <string>
#include <vector>

#include "status.h"

namespace ace::table {

class Table;

// The container a Visual FoxPro table's header points at, resolved against the
// table's folder; empty for a free table and for every other kind of table.
std::string container_path(const Table& table);

struct ContainerNames {
  std::string container;           // the container's path; empty for a free table
  std::vector<std::string> names;  // one per column of the table, upper case; "" for system columns
};

// Reads the container the table points at. A free table gives an empty
// container. A container that cannot be opened or read, that does not list the
// table, or that lists another number of fields than the table has, is an error
// whose file is the container.
Status read_container_names(const Table& table, ContainerNames* out);

}  // namespace ace::table
