// The table engine's operations, acting on the current work area. Faults go to the
// application's error handler as error objects; what a handler's Default answer
// leaves is told with each operation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "key_block.h"
#include "value.h"

namespace tbl {

// Opens a table. Clears the network-error indicator. With new_area the lowest free
// area becomes current, else the current area's table is closed first (a close
// that fails is told to the handler, and the open then fails with the table left
// there). Without an alias the file's name (no folder, no extension) is used; an
// empty driver name means the default driver. A failed open leaves the area free
// (unless its table could not be closed) and sets the indicator.
void DBUSEAREA(bool new_area, const std::string& driver, const std::string& file,
               const std::optional<std::string>& alias, bool shared, bool read_only);
// A close that fails goes to the handler, and the table stays in the area.
void DBCLOSEAREA();
// Makes an area current: a number from 1, or an alias; 0 selects the lowest free one.
void DBSELECTAREA(const Value& area);
int SELECT();

// Releases the area's other record locks and locks the current record, keeping
// its lock when the area holds it already. False when another user holds it (or
// there is no record); any other fault goes to the handler, and the record is
// then not locked.
bool RLOCK();
// Clears the indicator and adds a blank record at the end as the current one; a
// failed append sets the indicator.
void DBAPPEND();

uint32_t RECNO();     // 0 without a table
int INDEXORD();       // 0 without a table
void DBSETORDER(int order);
void DBGOTO(uint32_t record);
void DBGOTOP();
void DBGOBOTTOM();
void DBSKIP(long count = 1);
std::string ALIAS();  // "" without a table
// Index extension of the area's driver, or of the default driver.
std::string INDEXEXT();

// Eleven values; only the seventh (the start record) is kept, and it narrows
// nothing: every record is indexed, without filter, ascending, not additive.
void ORDCONDSET(const std::vector<Value>& values);
// Closes the area's orders, builds the order and makes it controlling (the only
// order open there, number 1), then goes to its first record. Closed orders of
// the structural bag are still kept up to date.
void ORDCREATE(const std::optional<std::string>& bag, const std::optional<std::string>& tag,
               const std::string& key, const KeyBlock& block, std::optional<bool> unique);
void DBCREATEINDEX(const std::string& file, const std::string& key, const KeyBlock& block,
                   std::optional<bool> unique);
// Closes the area's orders; record order controls.
void DBCLEARINDEX();

int FCOUNT();              // 0 without a table
// nil outside 1 to FCOUNT(); a field that cannot be read goes to the handler and
// gives nil.
Value FIELDGET(int field);
// Stores a value; a field number outside 1 to FCOUNT() stores nothing and reports
// nothing.
void FIELDPUT(int field, const Value& value);

// The program-wide unique setting that ORDCREATE uses when given no flag.
bool unique_setting();
void set_unique_setting(bool on);

}  // namespace tbl
