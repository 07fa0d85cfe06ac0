/*
 * Implements the in-memory driver that the table tests use. FakeDriver keeps table data under the
 * upper-cased file name and hands out a FakeTable for each successful open. Several FakeTables
 * opened on one file share a single FakeTableData, so records, refusal counters and structural
 * order tags written through one are seen by the others, while each keeps its own record pointer,
 * open orders and locks. Most calls add a short text event to the shared EventLog before acting,
 * and the tests compare these as sequences; go_bottom, skip, field reads and close add none.
 * Failures come back as a Status carrying a plat::Error with subsystem "FAKE".
 */
#include "fake_driver.h"

#include <algorithm>

namespace tbltest {
namespace {

// Upper-cases only the ASCII letters a to z, so "clientes.dbf" and "CLIENTES.DBF" give the same
// key; accented code page bytes stay as they are.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

plat::Error driver_error(int gen, const char* description, int os = 0) {
  plat::Error e;
  e.gen_code = gen;
  e.subsystem = "FAKE";
  e.description = description;
  e.os_code = os;
  return e;
}

// The value a field reads as on the phantom record past the end, and the value each appended
// record starts with: a 'C' field of width 20 gives 20 spaces, and any type letter other than C,
// M, N or D reads as logical false.
Value blank_value(const FakeField& f) {
  switch (f.type) {
    case 'C': return Value::character(std::string(static_cast<size_t>(f.width), ' '));
    case 'M': return Value::memo("");
    case 'N': return Value::numeric(0, f.width, f.decimals);
    case 'D': return Value::date(0);
    default: return Value::logical(false);
  }
}

class FakeTable : public tbl::Table {
 public:
  // The structural bag's orders open with the table.
  FakeTable(std::shared_ptr<FakeTableData> data, EventLog* log, FakeDriver* driver)
      : d_(std::move(data)), log_(log), driver_(driver), open_orders_(d_->order_tags) {}

  uint32_t record_number() const override { return recno_; }
  tbl::Status go_to(uint32_t record) override {
    log_->add("goto " + std::to_string(record));
    // Any number out of range, 0 included, lands on the phantom record count()+1, where eof() is
    // true; with 3 records, go_to(7) and go_to(0) both leave the table on record 4.
    recno_ = record >= 1 && record <= count() ? record : count() + 1;
    return {};
  }
  tbl::Status go_top() override {
    log_->add("top");
    recno_ = 1;
    return {};
  }
  tbl::Status go_bottom() override {
    // An empty table stays on record 1, which is already past the end, so eof() holds there.
    recno_ = count() ? count() : 1;
    return {};
  }
  tbl::Status skip(long n) override {
    const long r = static_cast<long>(recno_) + n;
    // Clamped at both ends: with 3 records and the table on record 2, skip(-5) gives 1 and skip(9)
    // gives 4; bof() is never true.
    recno_ = r < 1 ? 1 : (r > static_cast<long>(count()) ? count() + 1 : static_cast<uint32_t>(r));
    return {};
  }
  bool eof() const override { return recno_ > count(); }
  bool bof() const override { return false; }

  int field_count() const override { return static_cast<int>(d_->fields.size()); }
  tbl::Status field_get(int field, Value* value) override {
    *value = recno_ > count() ? blank_value(d_->fields[field - 1]) : d_->records[recno_ - 1][field - 1];
    return {};
  }
  tbl::Status field_put(int field, const Value& v) override {
    const FakeField& f = d_->fields[field - 1];
    const std::string t = tbl::VALTYPE(v);
    // C and M take each other's text, and every other type needs an exact VALTYPE match. The check
    // comes before the phantom-record test, so a wrong type fails even at the end of file.
    const bool fits = (f.type == 'C' && (t == "C" || t == "M")) || (f.type == 'M' && (t == "C" || t == "M")) ||
                      (f.type == 'N' && t == "N") || (f.type == 'D' && t == "D") || (f.type == 'L' && t == "L");
    if (!fits) return tbl::Status::failure(driver_error(plat::EG_DATATYPE, "Data type error"));
    // On the phantom record a value that fits is accepted but stored nowhere and not logged.
    if (recno_ > count()) return {};
    Value stored = v;
    if (f.type == 'C') {
      std::string s = v.text();
      // Pads or truncates to the field width, so "Ana" in a field of width 5 is stored as "Ana  ".
      s.resize(static_cast<size_t>(f.width), ' ');
      stored = Value::character(s);
    } else if (f.type == 'M') {
      stored = Value::memo(v.text());
    }
    d_->records[recno_ - 1][field - 1] = stored;
    log_->add("put " + std::to_string(field));
    return {};
  }

  tbl::Status append() override {
    log_->add("append");
    // A positive counter refuses that many appends and counts down; -1 never reaches 0, so every
    // append is refused.
    if (d_->refuse_appends != 0) {
      if (d_->refuse_appends > 0) --d_->refuse_appends;
      plat::Error e = driver_error(plat::EG_APPENDLOCK, "Append lock failed");
      e.can_default = true;
      return tbl::Status::failure(e);
    }
    std::vector<Value> blank;
    for (const auto& f : d_->fields) blank.push_back(blank_value(f));
    d_->records.push_back(blank);
    // The new record becomes current.
    recno_ = count();
    return {};
  }
  tbl::Status lock_record(bool* locked) override {
    log_->add("lock " + std::to_string(recno_));
    // Each attempt drops every lock this table held, whether or not it succeeds. A record already
    // locked here stays locked even if another user is flagged on it; otherwise it must exist and
    // must not be in held_by_others. A refused lock still returns success, with *locked false.
    const bool held = locks_.count(recno_) != 0;
    locks_.clear();
    *locked = held || (recno_ <= count() && !d_->held_by_others.count(recno_));
    if (*locked) locks_.insert(recno_);
    return {};
  }

  int order_number() const override { return order_; }
  tbl::Status set_order(int order) override {
    log_->add("order " + std::to_string(order));
    // Valid orders run from 0 up to the number of open orders; asking for order 3 with two open
    // gives an argument error.
    if (order < 0 || order > static_cast<int>(open_orders_.size()))
      return tbl::Status::failure(driver_error(plat::EG_ARG, "Argument error"));
    order_ = order;
    return {};
  }
  // The new order joins the open ones and controls.
  tbl::Status create_order(const tbl::OrderRequest& r) override {
    log_->add("create " + r.tag.value_or("") + " in " + r.bag.value_or("(structural)"));
    driver_->orders_built.push_back(r);
    // Without a tag the bag's name stands in for it, and with neither the tag is empty. Only an
    // order without a bag joins the shared tags, so only those orders are open on later opens of
    // the file.
    const std::string tag = r.tag.value_or(r.bag.value_or(""));
    if (!r.bag) d_->order_tags.push_back(tag);
    open_orders_.push_back(tag);
    // The new order becomes current as its 1-based position among the open ones.
    order_ = static_cast<int>(open_orders_.size());
    return {};
  }
  tbl::Status clear_orders() override {
    log_->add("clear");
    open_orders_.clear();
    order_ = 0;
    return {};
  }
  tbl::Status close() override { return {}; }

  const std::set<uint32_t>& locks() const { return locks_; }

 private:
  // Counts the shared records, so appends made through another FakeTable on the same file change
  // it.
  uint32_t count() const { return static_cast<uint32_t>(d_->records.size()); }

  std::shared_ptr<FakeTableData> d_;
  EventLog* log_;
  FakeDriver* driver_;
  std::vector<std::string> open_orders_;
  uint32_t recno_ = 1;
  int order_ = 0;
  std::set<uint32_t> locks_;
};

}  // namespace

int EventLog::count(const std::string& e) const {
  return static_cast<int>(std::count(events_.begin(), events_.end(), e));
}

std::shared_ptr<FakeTableData> FakeDriver::add_table(const std::string& file, std::vector<FakeField> fields,
                                                     std::vector<std::vector<Value>> records) {
  auto d = std::make_shared<FakeTableData>();
  d->fields = std::move(fields);
  d->records = std::move(records);
  // Adding the same name again replaces the entry; FakeTables that are already open keep the old
  // data.
  tables_[upper(file)] = d;
  return d;
}

tbl::Status FakeDriver::open(const tbl::OpenRequest& request, std::unique_ptr<tbl::Table>* out) {
  // The hook runs before the lookup, so it also sees requests that are then refused.
  if (on_open) on_open(request);
  log_->add("open");
  opens.push_back(request);
  const auto it = tables_.find(upper(request.file));
  if (it == tables_.end()) {
    // An unknown file gives an open error with OS code 2 that can be defaulted but not retried.
    plat::Error e = driver_error(plat::EG_OPEN, "Open error", 2);
    e.file_name = request.file;
    e.can_default = true;
    return tbl::Status::failure(e);
  }
  FakeTableData& d = *it->second;
  if (d.refuse_opens != 0) {
    if (d.refuse_opens > 0) --d.refuse_opens;
    // A sharing refusal with OS code 32 counts down like refuse_appends, and unlike a missing file
    // it can also be retried.
    plat::Error e = driver_error(plat::EG_OPEN, "Open error", 32);
    e.file_name = request.file;
    e.can_default = true;
    e.can_retry = true;
    return tbl::Status::failure(e);
  }
  *out = std::make_unique<FakeTable>(it->second, log_, this);
  return {};
}

}  // namespace tbltest
