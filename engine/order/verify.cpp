#include "order/verify.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "order/header_lock.h"
#include "order/table_orders.h"
#include "table/table.h"

namespace ace::order {

namespace {

// Damaged pages are named in the index layer's message as "offset 0x...".
uint32_t page_in(const std::string& message) {
  size_t at = message.find("offset 0x");
  if (at == std::string::npos) return 0;
  return static_cast<uint32_t>(std::strtoul(message.c_str() + at + 9, nullptr, 16));
}

std::string padded(std::string key, const Order& o) {
  // An NTX order's keys are made at its key size already.
  if (o.tag) key.resize(static_cast<size_t>(o.tag->key_len()), o.tag->filler());
  return key;
}

// A walk through an order of either kind, with the page of each entry.
struct Walk {
  Order& o;
  cdx::Cursor c;
  ntx::Cursor n;
  cdx::Status first() { return o.tag ? o.tag->first(&c) : o.ntx->first(&n); }
  cdx::Status next() { return o.tag ? o.tag->next(&c) : o.ntx->next(&n); }
  bool valid() const { return o.tag ? c.valid : n.valid; }
  uint32_t recno() const { return o.tag ? c.recno : n.recno; }
  const std::string& key() const { return o.tag ? c.key : n.key; }
  uint32_t page() const { return o.tag ? c.leaf : n.path.empty() ? 0 : n.path.back().page; }
};

struct Expected {
  bool included = false;
  std::string key;
};

class Checker {
 public:
  Checker(TableOrders& orders, std::vector<VerifyProblem>* out, std::vector<VerifyProblem>* unchecked)
      : orders_(orders), out_(out), unchecked_(unchecked) {}

  Status run() {
    table::Table& t = orders_.table();
    Status s = t.record_count(&count_);
    if (!s.ok()) return s;
    for (size_t n = 1; n <= orders_.order_count(); ++n)
      if (!(s = check(*orders_.order(n))).ok()) return s;
    return Status::success();
  }

 private:
  void add(const Order& o, uint32_t recno, uint32_t page, std::string text) {
    out_->push_back({o.path(), o.name(), recno, page, std::move(text)});
  }

  Status expected(Order& o, std::vector<Expected>* want) {
    table::Table& t = orders_.table();
    want->assign(count_ + 2, Expected{});
    std::string bytes;
    for (uint32_t r = 1; r <= count_; ++r) {
      Status s = t.read_record(r, &bytes);
      if (!s.ok()) return s;
      Expected& e = (*want)[r];
      if (!(s = orders_.key_of(o, r, bytes, &e.key, &e.included)).ok()) return s;
      e.key = padded(std::move(e.key), o);
    }
    return Status::success();
  }

  Status check(Order& o) {
    if (!o.maintainable && o.unreproducible) {
      if (unchecked_) unchecked_->push_back({o.path(), o.name(), 0, 0, "not checked: " + o.problem});
      return Status::success();
    }
    if (!o.maintainable) {
      add(o, 0, 0, "cannot be evaluated: " + o.problem);
      return Status::success();
    }
    cdx::Status cs = o.tag ? o.tag->verify() : o.ntx->verify();
    if (!cs.ok()) {
      add(o, 0, page_in(cs.message), cs.message);
      return Status::success();
    }
    std::vector<Expected> want;
    Status s = expected(o, &want);
    if (!s.ok()) return s;

    // A unique tag holds the first record of each key only.
    std::map<std::string, uint32_t> first_of;
    if (o.unique())
      for (uint32_t r = 1; r <= count_; ++r)
        if (want[r].included) first_of.emplace(want[r].key, r);

    std::vector<bool> seen(count_ + 2, false);
    Walk c{o, {}, {}};
    cs = c.first();
    while (cs.ok() && c.valid()) {
      const uint32_t r = c.recno();
      const std::string key = padded(c.key(), o);
      // Under the header lock with the bags' counters even, no change is under
      // way: an entry for a record past the count is wrong.
      if (r == 0 || r > count_) {
        add(o, r, c.page(), "entry for record " + std::to_string(r) + ", which the table does not have");
      } else if (r <= count_) {
        if (seen[r]) {
          add(o, r, c.page(), "record appears more than once");
        } else if (!want[r].included) {
          add(o, r, c.page(), "record does not satisfy the FOR condition but is in the tag");
        } else if (want[r].key != key) {
          add(o, r, c.page(), "entry's key differs from the key expression on the record");
        } else if (o.unique() && first_of[key] != r) {
          add(o, r, c.page(), "record holds a unique key that record " + std::to_string(first_of[key]) + " has first");
        }
        seen[r] = true;
      }
      cs = c.next();
    }
    if (!cs.ok()) {
      add(o, 0, page_in(cs.message), cs.message);
      return Status::success();
    }
    for (uint32_t r = 1; r <= count_; ++r) {
      if (!want[r].included || seen[r]) continue;
      if (o.unique() && first_of[want[r].key] != r) continue;
      add(o, r, 0, "record is missing from the tag");
    }
    return Status::success();
  }

  TableOrders& orders_;
  std::vector<VerifyProblem>* out_;
  std::vector<VerifyProblem>* unchecked_;
  uint32_t count_ = 0;
};

}  // namespace

Status verify_orders(TableOrders& orders, std::vector<VerifyProblem>* problems,
                     std::vector<VerifyProblem>* unchecked) {
  problems->clear();
  if (unchecked) unchecked->clear();
  // A structural bag the table could not read has no orders to check.
  if (!orders.unreadable().ok()) {
    problems->push_back({orders.unreadable().file, "", 0, page_in(orders.unreadable().text), orders.unreadable().text});
    return Status::success();
  }
  HeaderLock header(orders.table());
  Status s = header.acquire();
  if (!s.ok()) return s;
  // The header lock keeps every writer of the bags out; what they wrote before
  // is picked up here.
  if (!(s = orders.refresh()).ok()) return s;
  s = Checker(orders, problems, unchecked).run();
  // The directory and free-page list of each bag, once its tags are known sound.
  if (s.ok() && problems->empty()) {
    std::vector<cdx::Bag*> bags;
    for (size_t n = 1; n <= orders.order_count(); ++n) {
      cdx::Bag* b = orders.order(n)->bag;
      if (!b) continue;  // an NTX file's free list was verified with its tree
      if (std::find(bags.begin(), bags.end(), b) != bags.end()) continue;
      bags.push_back(b);
      cdx::Status cs = b->verify();
      if (!cs.ok()) problems->push_back({b->path(), "", 0, page_in(cs.message), cs.message});
    }
  }
  return s;
}

std::string describe(const VerifyProblem& p) {
  std::string line = p.file;
  if (!p.tag.empty()) line += " tag " + p.tag;
  if (p.recno) line += ": record " + std::to_string(p.recno);
  if (p.page) {
    char at[24];
    std::snprintf(at, sizeof at, ": page 0x%X", static_cast<unsigned>(p.page));
    line += at;
  }
  return line + ": " + p.text;
}

}  // namespace ace::order
