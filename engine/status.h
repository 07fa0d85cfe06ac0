// The engine's result of an operation: an error number of ace32_errors.h (0 for
// success), the system's code where one applies, the file concerned and a short
// text. Engine functions return it; nothing inside the engine throws.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "ace32_errors.h"
#include "io/file.h"

namespace ace {

struct Status {
  uint32_t code = ACE_OK;
  int os_code = 0;
  std::string file;
  std::string text;

  Status() = default;
  Status(const Status&) = default;
  Status& operator=(const Status&) = default;
  ~Status() = default;
  // Results pass up through every layer of every call, nearly always empty:
  // empty texts are not moved (a string's move copies its inline buffer).
  Status(Status&& o) noexcept : code(o.code), os_code(o.os_code) {
    if (!o.file.empty()) file.swap(o.file);
    if (!o.text.empty()) text.swap(o.text);
  }
  Status& operator=(Status&& o) noexcept {
    code = o.code;
    os_code = o.os_code;
    if (o.file.empty()) file.clear();
    else file.swap(o.file);
    if (o.text.empty()) text.clear();
    else text.swap(o.text);
    return *this;
  }

  bool ok() const { return code == ACE_OK; }
  static Status success() { return {}; }
  static Status error(uint32_t code, std::string file, std::string text, int os_code = 0) {
    Status s;
    s.code = code;
    s.os_code = os_code;
    s.file = std::move(file);
    s.text = std::move(text);
    return s;
  }
};

// A failed file operation as a Status: `code` names the engine operation that
// failed (open, read, write, ...); the system's code travels along.
inline Status from_io(const io::IoStatus& io, uint32_t code, const std::string& file,
                      const char* what) {
  if (io.ok()) return Status::success();
  if (io.code == io::IoStatus::ShortRead) return Status::error(ACE_ERR_CORRUPT, file, "file is shorter than its header says", io.os_code);
  if (io.code == io::IoStatus::NotAFile)
    return Status::error(code, file, std::string(what) + ": it is a pipe, device or socket, not a file");
  return Status::error(code, file, what, io.os_code);
}

}  // namespace ace
