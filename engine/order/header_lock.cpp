#include "order/header_lock.h"

#include <thread>

#include "table/table.h"

namespace ace::order {

namespace {
// Appenders hold the header lock for a few writes only.
constexpr int kAttempts = 200000;
}  // namespace

HeaderLock::~HeaderLock() {
  if (held_) table_.release_header();
}

Status HeaderLock::acquire() {
  if (held_ || table_.holds_header_lock()) return Status::success();
  // Held through the table, which then knows it has the lock.
  Status s;
  for (int i = 0; i < kAttempts; ++i) {
    s = table_.hold_header();
    if (s.code != ACE_ERR_APPEND_LOCK) break;
    std::this_thread::yield();
  }
  if (!s.ok()) return s;
  held_ = true;
  return Status::success();
}

}  // namespace ace::order
