// What the order test tools do when an engine entry fails: name the call, the error
// number and the engine's text on standard error, and end with exit code 3.
#pragma once

#include <cstdio>

#include "ace32.h"

namespace {

int fail(const char* what, ACE_RESULT r) {
  char text[512];
  uint32_t len = sizeof text;
  uint32_t number = 0;
  ace_get_last_error(&number, nullptr, nullptr, nullptr, text, &len);
  std::fprintf(stderr, "%s: error %u: %s\n", what, static_cast<unsigned>(r), text);
  return 3;
}

}  // namespace

#define CHECK(call)                           \
  do {                                        \
    ACE_RESULT r_ = (call);                   \
    if (r_ != ACE_OK) return fail(#call, r_); \
  } while (0)
