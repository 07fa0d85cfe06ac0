/*
 * Compacts a table's memo file. It first finishes or undoes a compaction that was cut short, then
 * opens the table and the memo file exclusively. It refuses to go on if whole records, or records
 * with memos, lie past the header's count. Otherwise it writes compacted copies under the new
 * names and swaps them in, with the swap's callback closing both handles. A failure before the
 * swap removes the new files and reports that nothing was changed.
 */
#include <memory>

#include "commands.h"
#include "engine_access.h"
#include "exit_codes.h"
#include "hidden_records.h"
#include "memo_compaction.h"
#include "messages.h"
#include "table/table_swap.h"

namespace dbfcheck {

namespace dbf = ace::dbf;
namespace io = ace::io;

namespace {

// Exclusive sharing is how compact notices another program holding a file: that program's hold
// comes back as a sharing violation or lock conflict.
io::IoStatus open_alone(const std::string& path, std::unique_ptr<io::File>* out) {
  return io::open_file(path, io::Access::ReadWrite, io::Share::Exclusive, io::Disposition::OpenExisting, out);
}

bool sharing_refused(const io::IoStatus& s) {
  return s.code == io::IoStatus::SharingViolation || s.code == io::IoStatus::LockConflict;
}

}  // namespace

int run_compact(const Invocation& inv, std::ostream& out, std::ostream& err) {
  // A compaction cut short is finished or undone first; that needs the memo
  // file's name, which the header of the table (or of the table moved aside) gives.
  HeaderFacts facts;
  ace::table::SwapPaths paths{inv.table, ""};
  // A missing table beside an existing moved-aside copy means a swap stopped after the table was
  // moved, so the header is read from that copy.
  const bool moved_aside = !io::file_exists(inv.table) && io::file_exists(paths.table_old());
  ace::Status s = read_header_facts(moved_aside ? paths.table_old() : inv.table, &facts);
  if (!s.ok()) {
    report_error(err, s);
    return kExitError;
  }
  paths.memo = memo_path(inv.table, facts.header);
  if (paths.memo.empty()) {
    err << "dbfcheck: " << inv.table << ": the table has no memo fields, so there is no memo file to compact\n";
    return kExitError;
  }
  std::string done;
  s = ace::table::finish_interrupted_swap(paths, &done);
  if (!done.empty()) out << inv.table << ": " << done << '\n';
  if (!s.ok()) {
    report_error(err, s);
    return kExitError;
  }

  std::unique_ptr<io::File> table, memo;
  // The memo file is tried only once the table is open; a sharing refusal on either file falls
  // through to the same message below.
  io::IoStatus io = open_alone(inv.table, &table);
  if (io.ok()) {
    io = open_alone(paths.memo, &memo);
    if (!io.ok() && !sharing_refused(io)) {
      report_error(err, ace::from_io(io, ACE_ERR_OPEN, paths.memo, "cannot open the memo file"));
      return kExitError;
    }
  }
  if (sharing_refused(io)) {
    err << "dbfcheck: " << inv.table
        << ": another program has the table open; compact needs it alone. Close the table there and try again.\n";
    return kExitError;
  }
  if (!io.ok()) {
    report_error(err, ace::from_io(io, ACE_ERR_OPEN, inv.table, "cannot open the table"));
    return kExitError;
  }
  dbf::TableHeader h;
  s = read_header_of(*table, &h);
  // Records past the count keep pointers into the old memo file: compacted,
  // their memos would be gone.
  RecordsAfterCount after;
  if (s.ok()) s = look_after_count(*table, h, memo.get(), &after);
  // The count of whole hidden records is compared with kHiddenRecords, while a single hidden
  // record with a memo is already enough to stop.
  if (s.ok() && (after.whole >= kHiddenRecords || after.with_memos > 0)) {
    err << safe_line("dbfcheck: " + inv.table + ": " + std::to_string(after.whole) +
                     " whole record(s) lie after the " + std::to_string(h.record_count) + " the header counts (" +
                     std::to_string(after.with_memos) +
                     " with memos), which compacting would lose; 'dbfcheck recount' takes them back. Nothing was "
                     "changed.")
        << '\n';
    return kExitError;
  }
  CompactionFigures figures;
  if (s.ok()) s = write_compacted(*table, h, *memo, paths.table_new(), paths.memo_new(), &figures);
  if (!s.ok()) {
    // Partial outputs are deleted so nothing of the failed attempt is left beside the table.
    io::remove_file(paths.table_new());
    io::remove_file(paths.memo_new());
    report_error(err, s);
    err << "dbfcheck: " << inv.table << ": nothing was changed\n";
    return kExitError;
  }
  // Both handles are dropped only inside the callback handed to swap_in, so the files stay held
  // exclusively up to the swap itself.
  s = ace::table::swap_in(paths, [&] {
    table.reset();
    memo.reset();
  });
  if (!s.ok()) {
    report_error(err, s);
    return kExitError;
  }
  out << paths.memo << ": compacted: " << figures.memos << " memo(s) kept, " << figures.bytes_before
      << " bytes before, " << figures.bytes_after << " after\n";
  return kExitOk;
}

}  // namespace dbfcheck
