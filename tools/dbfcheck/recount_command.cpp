/*
 * Raises a table's header record count to take back whole records that lie past it, with the table
 * opened alone for reading and writing. It reads the header and opens the memo file read-only when
 * the header names one. look_after_count then reports how many whole records follow and how many
 * of those, from the first, look sound. Only the four count bytes are written, and then synced.
 */
#include <algorithm>
#include <memory>

#include "commands.h"
#include "engine_access.h"
#include "exit_codes.h"
#include "hidden_records.h"
#include "messages.h"

namespace dbfcheck {

namespace dbf = ace::dbf;
namespace io = ace::io;

// Takes back the whole records after the counted ones, one by one from the
// first, as far as they look like records a writer left; the header's count is
// the only byte changed.
int run_recount(const Invocation& inv, std::ostream& out, std::ostream& err) {
  std::unique_ptr<io::File> table, memo;
  io::IoStatus io = io::open_file(inv.table, io::Access::ReadWrite, io::Share::Exclusive,
                                  io::Disposition::OpenExisting, &table);
  // The table is asked for Exclusive, so a sharing or lock refusal means another holder and gets
  // its own message, ahead of the general error.
  if (io.code == io::IoStatus::SharingViolation || io.code == io::IoStatus::LockConflict) {
    err << safe_line("dbfcheck: " + inv.table +
                     ": another program has the table open; recount needs it alone. Close the table there and "
                     "try again.")
        << '\n';
    return kExitError;
  }
  if (!io.ok()) {
    report_error(err, ace::from_io(io, ACE_ERR_OPEN, inv.table, "cannot open the table"));
    return kExitError;
  }
  dbf::TableHeader h;
  ace::Status s = read_header_of(*table, &h);
  if (!s.ok()) {
    report_error(err, s);
    return kExitError;
  }
  // The memo open's result is not checked; when it fails, or when no memo path is named, memo
  // stays null and look_after_count receives null.
  const std::string memo_file = memo_path(inv.table, h);
  // Without its memo file, records that point to memos are not taken back.
  if (!memo_file.empty())
    io::open_file(memo_file, io::Access::ReadOnly, io::Share::DenyWrite, io::Disposition::OpenExisting, &memo);
  RecordsAfterCount after;
  s = look_after_count(*table, h, memo.get(), &after);
  if (!s.ok()) {
    report_error(err, s);
    return kExitError;
  }
  if (after.whole == 0) {
    out << safe_line(inv.table + ": no whole record lies after the " + std::to_string(h.record_count) +
                     " the header counts: nothing to take back")
        << '\n';
    return kExitOk;
  }
  // The new count is the old one plus the sound records, capped at 0x3FFFFFFE. With 100 counted
  // and 3 sound, the new count is 103.
  const uint64_t count = std::min<uint64_t>(uint64_t(h.record_count) + after.sound, 0x3FFFFFFEu);
  if (count > h.record_count) {
    uint8_t b[4];
    // Little-endian at header offset 4: a count of 103 gives the bytes 67 00 00 00.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(count >> (8 * i));
    io = table->write_at(4, b, sizeof b);
    // The write is synced before any success message is printed.
    if (io.ok()) io = table->sync();
    if (!io.ok()) {
      report_error(err, ace::from_io(io, ACE_ERR_WRITE, inv.table, "cannot write the record count"));
      return kExitError;
    }
    out << safe_line(inv.table + ": record count " + std::to_string(h.record_count) + " -> " +
                     std::to_string(count) + ": took back records " + std::to_string(h.record_count + 1) + " to " +
                     std::to_string(count))
        << '\n';
    // The structural index is not touched here, so its tags lack the taken-back records until it
    // is reindexed.
    if (file_exists(bag_path(inv.table)))
      out << safe_line(bag_path(inv.table) + ": does not hold them yet: run dbfcheck reindex " + inv.table) << '\n';
  }
  // Whole records past the sound ones, or cut off by the cap, are reported and the run exits with
  // kExitProblems. With 5 whole and 3 taken back, 2 are left out.
  if (count - h.record_count < after.whole) {
    out << safe_line(inv.table + ": " + std::to_string(after.whole - (count - h.record_count)) +
                     " record(s) after them left out: " + after.why_not)
        << '\n';
    return kExitProblems;
  }
  return kExitOk;
}

}  // namespace dbfcheck
