// The records a handle's controlling order walks from the top, for tests of
// orders through the C interface.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ace32.h"

inline std::vector<uint32_t> walk_key_order(ACE_HANDLE h) {
  std::vector<uint32_t> out;
  uint16_t eof = 0;
  EXPECT_EQ(ace_go_top(h), ACE_OK);
  while (ace_at_eof(h, &eof) == ACE_OK && !eof && out.size() < 1000) {
    uint32_t r;
    ace_recno(h, &r);
    out.push_back(r);
    EXPECT_EQ(ace_skip(h, 1), ACE_OK);
  }
  return out;
}
