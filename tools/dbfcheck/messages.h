// What the tool prints about files: names and expressions read from damaged
// files shown so that no byte of theirs acts on the terminal, and engine
// failures in words ("another program has it open", not a system error number).
#pragma once

#include <string>
#include <string_view>

#include "status.h"

namespace dbfcheck {

// A name or expression as stored: printable ASCII as it is, every other byte
// as \xHH.
std::string shown(std::string_view stored);

// A message line made safe for a terminal: control bytes as \xHH (text that
// is UTF-8 already, such as a folder's name, stays readable).
std::string safe_line(std::string_view line);

// The failure's text in words: the file's name left off when the text starts
// with it (the caller names the file), and the system's reason spelled out.
std::string reason(const ace::Status& s);

// The open failed because another program holds the file in a way that keeps
// this one out (a sharing or lock violation).
bool held_by_another(const ace::Status& s);

}  // namespace dbfcheck
