// NTX files named on the command line (--ntx FILE, repeatable): the index
// files of a dBASE III table, which has no structural index to find them by.
// Each is bound to the table as one order, as the program's engine binds it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "engine_access.h"
#include "problem_list.h"

namespace dbfcheck {

// Binds every file to the table's orders; the first failure names its file.
ace::Status open_ntx_files(Table& table, const std::vector<std::string>& files);
// info: what each file's header says.
void print_ntx_file(std::ostream& out, const std::string& path);
// verify: the pages of each file, its keys in order, every key against its
// record and every record the FOR admits present once (order/verify.h).
void check_ntx_files(Table& table, const std::vector<std::string>& files, ProblemList* problems);

}  // namespace dbfcheck
