// The workloads of workload_bench, each on the engine through its C interface
// and on SQLite through its C library, with the same rows.
#pragma once

#include <cstdint>
#include <string>

#include "measure.h"

namespace wl {

// ---- The engine, as the table routines drive it (engine_workloads.cpp) ----

// A new shared table of narrow rows with tags NAME and AMOUNT, empty.
bool engine_make_narrow(const std::string& path);
// Appends narrow row i to an open table as the routines do; an append refused
// because another process holds the header lock is tried again at once, and
// counted in *refused. *recno: the new record's number. On any other failure,
// the call that failed; null when none did.
const char* engine_append_row(uint32_t table, long i, long* refused, uint32_t* recno);
// n appends to a new table: ace_append, the record lock's two calls (is the
// record locked? let the others go), two field writes.
Run engine_append(const std::string& path, long n);
// `count` random exact seeks on NAME in the table engine_append made of n rows,
// each reading AMOUNT of the record found.
Run engine_seek(const std::string& path, long n, long count);
// `count` key updates in that table: go to a random record, the record lock
// (is it locked? let the others go; lock it), a new NAME.
Run engine_update(const std::string& path, long n, long count);
// `rows` wide records appended to a new table with four tags, 20 field writes
// each.
Run engine_wide(const std::string& path, long rows);

// ---- SQLite, default settings, one transaction a run (sqlite_workloads.cpp) ----

bool sqlite_available();
// The same rows into a table with indexes on name and amount.
Run sqlite_append(const std::string& path, long n);
Run sqlite_seek(const std::string& path, long n, long count);
Run sqlite_update(const std::string& path, long n, long count);
Run sqlite_wide(const std::string& path, long rows);
// An empty database for several writers: WAL, the narrow table and its indexes.
bool sqlite_make_shared(const std::string& path);

// ---- Several writers, one process each (writers.cpp) ----

enum class Side { Engine, Sqlite };
// `writers` processes (this program again, started as workers) append n rows
// in all to one table, at once; the clock runs from the moment all are ready.
Run writers(Side side, const std::string& path, long n, int writers);
// A worker's body, for `--worker ...` on the command line; its exit code.
int worker_main(int argc, char** argv);

// The error the engine told last, as a line.
std::string engine_error();

}  // namespace wl
