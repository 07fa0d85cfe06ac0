// Capturing and restoring a work area's position: its record and its controlling
// order, as a status array {record, order}.
#pragma once

#include "value.h"

namespace tbl {

// {RECNO, INDEXORD} of the area named by the alias (0 and 0 for a free area).
Value ASETSTATUS(const Value& alias);
// Restores the order first and then the record; returns nil. A status that is no
// array of two whole numbers, a record from 0 to 4294967295 and an order from 0 to
// 65535, raises "Argument error" and the area does not move.
Value GETSTATUS(const Value& alias, const Value& status);

}  // namespace tbl
