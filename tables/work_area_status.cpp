#include "work_area_status.h"

#include <cmath>

#include "platform/error.h"
#include "table_operations.h"
#include "workareas.h"

namespace tbl {

Value ASETSTATUS(const Value& alias) {
  AreaScope scope(alias);
  if (!scope.ok()) return Value::array({Value::numeric(0), Value::numeric(0)});
  const uint32_t record = RECNO();
  const int order = INDEXORD();
  return Value::array({Value::numeric(record), Value::numeric(order)});
}

namespace {

// A whole number from 0 to `most`: what a record or an order number can be.
bool whole_in_range(const Value& v, double most) {
  if (v.type() != Value::Type::Numeric) return false;
  const double n = v.number();
  return n >= 0 && n <= most && std::floor(n) == n;  // NaN fails every comparison
}

}  // namespace

Value GETSTATUS(const Value& alias, const Value& status) {
  const auto& items = status.items();
  // Checked before anything moves: a number that names no record or order would
  // be converted out of its range.
  if (status.type() != Value::Type::Array || items.size() < 2 || !whole_in_range(items[0], 4294967295.0) ||
      !whole_in_range(items[1], 65535.0)) {
    plat::Error e;
    e.gen_code = plat::EG_ARG;
    e.subsystem = "BASE";
    e.description = "Argument error";
    e.operation = "GETSTATUS";
    plat::raise_error(e);
    return Value();
  }
  AreaScope scope(alias);
  if (!scope.ok()) return Value();
  // Order first: the record number stays the same whatever order controls.
  DBSETORDER(static_cast<int>(items[1].number()));
  DBGOTO(static_cast<uint32_t>(items[0].number()));
  return Value();
}

}  // namespace tbl
