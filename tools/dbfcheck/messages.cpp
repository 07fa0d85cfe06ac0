#include "messages.h"

#include <cstring>

namespace dbfcheck {

namespace {

void put_hex(std::string* out, unsigned char b) {
  static const char d[] = "0123456789ABCDEF";
  *out += "\\x";
  out->push_back(d[b >> 4]);
  out->push_back(d[b & 0xF]);
}

// The system's reason for a failure: the numbers file.h maps to the Windows
// numbering every platform reports, then the system's own.
std::string system_reason(int os_code) {
  switch (os_code) {
    case 0: return "";
    case 2: return "there is no such file";
    case 5: return "access is denied";
    case 32: return "another program has it open";
    case 33: return "another program has locked a part of it";
    case 80: return "a file of that name exists";
    case 112: return "the disk is full";
    case 1117: return "the device reported an input/output error";
    default: break;
  }
#ifdef _WIN32
  return "system error " + std::to_string(os_code);
#else
  return std::strerror(os_code);
#endif
}

}  // namespace

std::string shown(std::string_view stored) {
  std::string out;
  for (char c : stored) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) out.push_back(c);
    else put_hex(&out, b);
  }
  return out;
}

std::string safe_line(std::string_view line) {
  std::string out;
  for (char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) put_hex(&out, b);
    else out.push_back(c);
  }
  return out;
}

std::string reason(const ace::Status& s) {
  std::string text = s.text.empty() ? "failed" : s.text;
  const std::string prefix = s.file + ": ";
  if (!s.file.empty() && text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
  // Short reads carry a number of their own that says nothing more.
  if (s.os_code && s.code != ACE_ERR_CORRUPT) {
    const std::string why = system_reason(s.os_code);
    if (text.find(why) == std::string::npos) text += ": " + why;
  }
  return text;
}

bool held_by_another(const ace::Status& s) { return s.os_code == 32 || s.os_code == 33; }

}  // namespace dbfcheck
