// The hook through which the order layer moves a cursor of the C interface: the
// order layer implements it, the cursor calls it. It lives here, below the C
// interface, so that both include it downwards; it keeps the name the cursor
// gives it (ace::api).
#pragma once

#include <cstdint>

#include "status.h"

namespace ace::api {

// The order layer's hook: when a controlling order is set it moves the cursor in
// key order instead of record order. Each answer is a record number, 0 when there
// is none that way. The cursor applies the deleted-record filter on top.
class OrderNavigator {
 public:
  virtual ~OrderNavigator() = default;
  virtual Status first(uint32_t* recno) = 0;
  virtual Status last(uint32_t* recno) = 0;
  virtual Status next(uint32_t from, uint32_t* recno) = 0;
  virtual Status previous(uint32_t from, uint32_t* recno) = 0;
};

}  // namespace ace::api
