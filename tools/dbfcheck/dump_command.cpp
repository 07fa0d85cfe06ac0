#include "commands.h"
#include "csv_writer.h"
#include "engine_access.h"
#include "exit_codes.h"
#include "console.h"
#include "field_text.h"
#include "progress.h"
#include "messages.h"
#include "ntx_files.h"
#include "text_encoding.h"
#include "order/order_layer.h"
#include "order/tag_navigator.h"

namespace dbfcheck {

namespace dbf = ace::dbf;
namespace cdx = ace::cdx;

namespace {

// Record numbers in the order of `tag_name`, walked as the engine walks an
// order: a bag a writer left unfinished, or one a crash caught in the middle of
// a session, is read as its rebuild would be (in memory; nothing is written),
// and an entry naming a record the table lacks, or one without that record's
// key, is the index's damage and fails the walk.
// With NTX files named, the tag is one of them (named after its file).
ace::Status tag_order(Table& table, const std::string& tag_name, const std::vector<std::string>& ntx,
                      std::vector<uint32_t>* out) {
  const std::string path = ntx.empty() ? bag_path(table.path()) : table.path();
  ace::order::TableOrders& orders = ace::order::orders_of(table);
  ace::Status s;
  if (!ntx.empty()) {
    s = open_ntx_files(table, ntx);
  } else if (!file_exists(path)) {
    return ace::Status::error(ACE_ERR_INDEX, table.path(), "the table has no structural index, so no tag " + shown(tag_name));
  } else {
    s = orders.open_bag(path, true);
  }
  if (!s.ok()) return s;
  const size_t number = orders.find_order(tag_name);
  if (number == 0) {
    return ace::Status::error(ACE_ERR_INDEX, path, "no tag " + shown(tag_name));
  }
  ace::order::TagNavigator walk(table, orders, number);
  uint32_t recno = 0;
  // Each record once: a damaged tree could lead the walk round in a circle.
  std::vector<bool> seen;
  for (s = walk.first(&recno); s.ok() && recno != 0; s = walk.next(recno, &recno)) {
    if (recno >= seen.size()) seen.resize(size_t(recno) + 1, false);
    if (seen[recno])
      return ace::Status::error(ACE_ERR_INDEX, path, "tag " + shown(tag_name) + ": record " + std::to_string(recno) +
                                                         " appears twice; run dbfcheck verify");
    seen[recno] = true;
    out->push_back(recno);
  }
  return s;
}

}  // namespace

int run_dump(const Invocation& inv, std::ostream& out, std::ostream& err) {
  std::unique_ptr<Table> table;
  ace::Status s = open_table(inv.table, false, true, &table);
  if (!s.ok()) {
    report_error(err, s);
    return kExitError;
  }
  uint32_t count = 0;
  s = table->record_count(&count);
  if (!s.ok()) {
    report_error(err, s);
    return kExitError;
  }
  std::vector<uint32_t> order;
  if (!inv.tag.empty()) {
    s = tag_order(*table, inv.tag, inv.ntx, &order);
    if (!s.ok()) {
      report_error(err, s);
      return kExitError;
    }
  }
  err << "dbfcheck: text read as code page " << (inv.oem ? "850 (OEM), converted to 1252, then UTF-8" : "1252 (ANSI), written as UTF-8")
      << "\n";

  const dbf::TableHeader& h = table->header();
  std::vector<const dbf::FieldDesc*> fields;
  std::vector<std::string> row{"_deleted"};
  for (const auto& f : h.fields) {
    if (f.is_system()) continue;
    fields.push_back(&f);
    row.push_back(shown(f.name));
  }
  write_csv_row(out, row);

  int code = kExitOk;
  std::string rec;
  const size_t n = inv.tag.empty() ? count : order.size();
  // Into a file, not onto the screen the records go to.
  if (standard_output_is_terminal()) set_progress_stream(nullptr);
  Progress progress("dump: records", n);
  for (size_t i = 0; i < n; ++i) {
    progress.at(i);
    const uint32_t recno = inv.tag.empty() ? static_cast<uint32_t>(i + 1) : order[i];
    s = table->read_record(recno, &rec);
    if (!s.ok()) {
      err << safe_line("dbfcheck: " + table->path() + ": record " + std::to_string(recno) + ": " + reason(s)) << '\n';
      code = kExitProblems;
      continue;
    }
    row.assign(1, dbf::is_deleted(rec) ? "*" : "");
    for (const dbf::FieldDesc* f : fields) {
      ace::Status memo_error;
      std::string v = field_text(*table, rec, *f, &memo_error);
      if (!memo_error.ok()) {
        err << safe_line("dbfcheck: " + memo_error.file + ": record " + std::to_string(recno) + ", field " +
                         shown(f->name) + ": " + memo_error.text)
            << '\n';
        code = kExitProblems;
      }
      row.push_back(is_text_type(*f) ? utf8_from_table_text(v, inv.oem && !is_untranslated(*f)) : v);
    }
    write_csv_row(out, row);
  }
  return code;
}

}  // namespace dbfcheck
