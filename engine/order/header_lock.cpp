#include "order/header_lock.h"

#include "table/table.h"

namespace ace::order {

HeaderLock::~HeaderLock() {
  if (held_) table_.release_header();
}

Status HeaderLock::acquire() {
  if (held_ || table_.holds_header_lock()) return Status::success();
  // Held through the table, which then knows it has the lock; waited for as
  // appends wait for it.
  Status s = table_.hold_header(table::Table::LockWait::Bounded);
  if (!s.ok()) return s;
  held_ = true;
  return Status::success();
}

}  // namespace ace::order
