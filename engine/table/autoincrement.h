// Autoincrement fields of Visual FoxPro tables: each append takes the next
// value from the field's descriptor and moves the counter on by its step.
#pragma once

#include <string>

#include "dbf/header.h"
#include "io/file.h"
#include "status.h"

namespace ace::table {

// Whether the table has a field that takes its value this way.
bool has_autoincrement(const dbf::TableHeader& h);

// Puts each autoincrement field's next value into `rec` (a new record) and
// writes the counters moved on by their steps. The caller holds the header lock,
// so no other writer reads the counters between; it calls this before the record
// is written, so a writer killed after it leaves a value unused, never one
// handed out twice.
Status hand_out_autoincrements(io::File& file, const dbf::TableHeader& h, std::string* rec);

}  // namespace ace::table
