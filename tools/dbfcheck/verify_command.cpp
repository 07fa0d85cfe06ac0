#include "commands.h"
#include "engine_access.h"
#include "exit_codes.h"
#include "hidden_records.h"
#include "messages.h"
#include "ntx_files.h"
#include "order/order_layer.h"
#include "problem_list.h"
#include "progress.h"
#include "tag_check.h"

namespace dbfcheck {

namespace dbf = ace::dbf;

namespace {

std::string hex_byte(uint8_t b) {
  static const char d[] = "0123456789ABCDEF";
  return std::string("0x") + d[b >> 4] + d[b & 0xF];
}

// Header against file size. False when the records the header promises are not
// all there, since the engine then will not read the table. `tell_extra`: say so
// when bytes follow the counted records.
bool check_size(const std::string& path, const HeaderFacts& f, bool tell_extra, ProblemList* p) {
  const dbf::TableHeader& h = f.header;
  if (f.records_in_file < h.record_count) {
    p->add(path, "header: record count " + std::to_string(h.record_count) + ", but the file (" +
                     std::to_string(f.file_size) + " bytes) holds only " + std::to_string(f.records_in_file) +
                     " whole record(s): truncated, or the count is too large");
    return false;
  }
  const uint64_t end = uint64_t(h.header_length) + uint64_t(h.record_count) * h.record_length;
  const uint64_t extra = f.file_size - f.zeros_at_end - end - (f.end_mark ? 1 : 0);
  const uint64_t hidden = f.records_in_file - h.record_count;
  if (!tell_extra) return true;
  // More whole records than an append cut short leaves (one): a count set too
  // low hides them from every reader, and appends would write over them.
  if (hidden >= kHiddenRecords) {
    p->add(path, "header: record count " + std::to_string(h.record_count) + ", but " + std::to_string(hidden) +
                     " whole record(s) follow the counted ones (from offset " + std::to_string(end) +
                     "), hidden by a count set too low; 'dbfcheck recount' takes them back, and compact refuses "
                     "until then");
    return true;
  }
  // Bytes past the counted records are what an append cut short leaves; the
  // counted records are whole, so this is told but is no damage.
  if (extra)
    p->note(path, std::to_string(extra) + " byte(s) after the last counted record (at offset " + std::to_string(end) + ")");
  // Zeros are what a writer grows the file by ahead of its appends: left by
  // one that was stopped, no damage.
  if (f.zeros_at_end)
    p->note(path, std::to_string(f.zeros_at_end) + " zero byte(s) end the file (from offset " +
                      std::to_string(f.file_size - f.zeros_at_end) +
                      "): room grown ahead of appends, left by a writer that was stopped; the next exclusive "
                      "writer cuts it off");
  return true;
}

void check_records(Table& table, uint32_t count, ProblemList* p) {
  const dbf::TableHeader& h = table.header();
  std::string rec, memo;
  Progress progress("verify: records", count);
  for (uint32_t r = 1; r <= count; ++r) {
    progress.at(r);
    ace::Status s = table.read_record(r, &rec);
    if (!s.ok()) {
      p->add(table.path(), "record " + std::to_string(r) + ": " + reason(s));
      continue;
    }
    const auto flag = static_cast<uint8_t>(rec[0]);
    if (flag != dbf::kLiveFlag && flag != dbf::kDeletedFlag)
      p->add(table.path(), "record " + std::to_string(r) + ": deleted flag is " + hex_byte(flag) +
                               ", neither 0x20 (live) nor 0x2A (deleted)");
    for (const auto& f : h.fields) {
      if (!f.is_memo() || dbf::is_null(h, rec, f)) continue;
      const uint32_t block = dbf::memo_block(h, rec, f);
      s = table.read_memo(block, &memo);
      if (!s.ok())
        p->add(s.file.empty() ? table.path() : s.file, "record " + std::to_string(r) + ", field " + shown(f.name) +
                                                           ": memo block " + std::to_string(block) + ": " + reason(s));
    }
  }
}

// The table as the engine opens it for a program, with its orders: a table
// the engine will not write must not pass as clean, whatever the checks above
// made of it.
void check_engine_writes(const std::string& path, ProblemList* p) {
  ace::order::register_order_layer();
  std::unique_ptr<Table> t;
  ace::Status s = open_table(path, false, true, &t);
  if (s.ok() && t->index_maintainer()) s = t->index_maintainer()->check_writable();
  t.reset();
  detach_index_upkeep();
  if (!s.ok()) p->add(s.file.empty() ? path : s.file, "the engine refuses to write the table: " + reason(s));
}

}  // namespace

int run_verify(const Invocation& inv, std::ostream& out, std::ostream& err) {
  HeaderFacts facts;
  ace::Status s = read_header_facts(inv.table, &facts);
  if (!s.ok()) {
    report_error(err, s);
    return kExitError;
  }
  ProblemList problems(out);

  std::unique_ptr<Table> table;
  if (check_size(inv.table, facts, false, &problems)) {
    s = open_table(inv.table, false, true, &table);
    // A damaged or missing companion file is a finding; a table that cannot be
    // opened at all (held exclusively elsewhere, no access) is an error.
    if (!s.ok() && s.code != ACE_ERR_CORRUPT && (s.file.empty() || s.file == inv.table)) {
      report_error(err, s);
      return kExitError;
    }
    if (!s.ok()) {
      problems.add(s.file.empty() ? inv.table : s.file, reason(s));
      table.reset();
    }
  }
  if (table) {
    s = lock_header(*table);
    if (!s.ok()) {
      report_error(err, s);
      return kExitError;
    }
    // Everything below sees one state of the table: appenders wait for the lock.
    uint32_t count = 0;
    s = table->record_count(&count);
    if (!s.ok()) {
      problems.add(inv.table, reason(s));
    } else {
      HeaderFacts now;
      if (read_header_facts(inv.table, &now).ok()) check_size(inv.table, now, true, &problems);
      check_records(*table, count, &problems);
      check_structural_bag(*table, count, &problems);
    }
    unlock_header(*table);
    // Under the header lock of their own (order/verify.h).
    if (s.ok()) check_ntx_files(*table, inv.ntx, &problems);
    if (problems.count() == 0) check_engine_writes(inv.table, &problems);
  }

  if (problems.count() == 0) {
    out << inv.table << ": no problems found\n";
    return kExitOk;
  }
  out << inv.table << ": " << problems.count() << " problem(s) found\n";
  return kExitProblems;
}

}  // namespace dbfcheck
