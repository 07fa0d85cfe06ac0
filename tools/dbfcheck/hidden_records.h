// Whole records after the ones a table's header counts. An append cut short
// leaves one (written, never counted); more are records a record count set too
// low hides: readers skip them, an append writes over them, and a compaction
// would leave their memos behind.
#pragma once

#include <cstdint>
#include <string>

#include "dbf/header.h"
#include "io/file.h"
#include "status.h"

namespace dbfcheck {

// More whole records than an append cut short can leave: a problem.
constexpr uint64_t kHiddenRecords = 2;

struct RecordsAfterCount {
  uint64_t whole = 0;       // whole records after the counted ones
  uint64_t with_memos = 0;  // of those, how many point to a memo
  // Of those, how many in a row from the first look like records a writer
  // left: a deleted flag of 0x20 or 0x2A, and every memo pointer 0, null or
  // naming a memo the memo file holds. `why_not` says what is wrong with the
  // first that does not.
  uint64_t sound = 0;
  std::string why_not;
};

// The file's length without the zeros that end it past `from` (the counted
// records' end): room a writer of this engine grows ahead of its appends and
// cuts back as it closes, left when it was stopped. Zeros are no record (a
// record's deleted flag is 0x20 or 0x2A), so they are neither hidden records
// nor stray bytes.
ace::Status end_without_zeros(ace::io::File& table, uint64_t from, uint64_t size, uint64_t* end);

// Looks at the records after `h`'s count in `table`, up to the zeros that may
// end the file (end_without_zeros); `memo` (null when the table has none) is
// only read.
ace::Status look_after_count(ace::io::File& table, const ace::dbf::TableHeader& h, ace::io::File* memo,
                             RecordsAfterCount* out);

}  // namespace dbfcheck
