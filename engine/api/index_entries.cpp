// The C interface entries for index orders: handles to cursors, orders of the
// cursor's table, status codes out.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "ace32.h"
#include "api/cursor_registry.h"
#include "expr/dates.h"
#include "expr/key_encoding.h"
#include "ntx/key_text.h"
#include "order/order_layer.h"
#include "order/tag_navigator.h"
#include "order/verify.h"
#include "table/table.h"

using ace::Status;
using ace::api::Cursor;
using ace::api::remember;
using ace::order::TableOrders;
using ace::order::TagNavigator;

namespace {

template <typename Fn>
uint32_t with_orders(ACE_HANDLE h, Fn fn) {
  Cursor* c = ace::api::find_cursor(h);
  if (!c) return remember(Status::error(ACE_ERR_HANDLE, "", "handle names no open table"));
  // Keys are looked up in the file's tags: a record held in memory goes there first.
  if (Status s = ace::api::commit_pending(); !s.ok()) return remember(s);
  return fn(*c, ace::order::orders_of(c->table()));
}

// An order that is not there: its bag may be one the table could not read.
Status no_order(const Cursor& c, const TableOrders& orders, const std::string& what = "no order of that number") {
  if (!orders.unreadable().ok()) return orders.unreadable();
  return Status::error(ACE_ERR_NO_ORDER, c.table().path(), what);
}

// The controlling order as the table numbers its orders, 0 for record order.
size_t controlling(const Cursor& c) {
  auto* nav = dynamic_cast<TagNavigator*>(c.navigator());
  return nav ? nav->order_number() : 0;
}

std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// The orders the handle has open, as the table numbers them, in the handle's
// order: every order of the table until the handle closes its orders.
std::vector<size_t> open_orders(Cursor& c, TableOrders& orders) {
  std::vector<size_t> out;
  for (size_t n = 1; n <= orders.order_count() && !c.open_orders(); ++n) out.push_back(n);
  if (!c.open_orders()) return out;
  for (const auto& o : *c.open_orders())
    for (size_t n = 1; n <= orders.order_count(); ++n)
      if (orders.order(n)->path() == o.bag && orders.order(n)->name() == o.tag) {
        out.push_back(n);
        break;
      }
  return out;
}

// The table's number of the handle's order `n`; 0 when the handle has no such order.
size_t table_number(Cursor& c, TableOrders& orders, size_t n) {
  const std::vector<size_t> open = open_orders(c, orders);
  return n >= 1 && n <= open.size() ? open[n - 1] : 0;
}

// The handle's number of the table's order `n`; 0 when the handle has it not open.
size_t handle_number(Cursor& c, TableOrders& orders, size_t n) {
  const std::vector<size_t> open = open_orders(c, orders);
  for (size_t i = 0; i < open.size(); ++i)
    if (open[i] == n) return i + 1;
  return 0;
}

// The handle's number of its open order of that tag; 0 when none.
size_t handle_number_of_tag(Cursor& c, TableOrders& orders, const std::string& tag) {
  const std::vector<size_t> open = open_orders(c, orders);
  for (size_t i = 0; i < open.size(); ++i)
    if (orders.order(open[i])->name() == upper(tag)) return i + 1;
  return 0;
}

// A handle with orders of its own opens the orders of the table's order `n`.
void add_open_order(Cursor& c, TableOrders& orders, size_t n) {
  if (!c.open_orders() || handle_number(c, orders, n)) return;
  c.open_orders()->push_back({orders.order(n)->path(), orders.order(n)->name()});
}

// Closes the bags other than the structural one, on the table and in the
// handle's own orders.
void close_other_bags(Cursor& c, TableOrders& orders) {
  c.set_navigator(nullptr);
  orders.close_other_bags();
  if (!c.open_orders()) return;
  auto& open = *c.open_orders();
  const std::string& structural = orders.structural_path();
  open.erase(std::remove_if(open.begin(), open.end(),
                            [&](const Cursor::OpenOrder& o) { return structural.empty() || o.bag != structural; }),
             open.end());
}

Status set_controlling(Cursor& c, TableOrders& orders, size_t order) {
  if (order == 0) {
    c.set_navigator(nullptr);
    return Status::success();
  }
  if (!orders.order(order)) return no_order(c, orders);
  c.set_navigator(std::make_unique<TagNavigator>(c.table(), orders, order));
  return Status::success();
}

// "dir\\a.b.cdx" -> "A": the name without folder, cut at the first dot.
std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of("/\\:");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return name;
}

// A bag named without extension is a ".cdx" file, or on an NTX table an
// ".ntx" file.
std::string bag_file(const Cursor& c, const std::string& bag) {
  if (ace::table::strip_extension(bag) != bag) return bag;
  return bag + (c.table_type() == ACE_TABLE_NTX ? ".ntx" : ".cdx");
}

// An NTX table's index built without a file named goes to a file named after
// the tag, in the table's folder: it has no structural bag.
std::string ntx_file_for_tag(const Cursor& c, const std::string& tag) {
  const std::string& table = c.table().path();
  size_t slash = table.find_last_of("/\\:");
  return (slash == std::string::npos ? std::string() : table.substr(0, slash + 1)) + tag + ".ntx";
}

uint32_t copy_text(const std::string& text, char* buffer, uint32_t* length) {
  if (!length) return remember(Status::error(ACE_ERR_ARGUMENT, "", "length pointer is null"));
  if (!buffer || *length <= text.size()) {
    *length = static_cast<uint32_t>(text.size() + 1);
    return remember(Status::error(ACE_ERR_BUFFER_SMALL, "", "buffer too small"));
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *length = static_cast<uint32_t>(text.size());
  return ACE_OK;
}

// As ace_get_last_error: cut to fit, NUL-terminated when there is room.
void copy_cut(const std::string& text, char* buffer, uint32_t* length) {
  if (!length) return;
  uint32_t room = *length;
  uint32_t n = static_cast<uint32_t>(text.size());
  if (n >= room) n = room ? room - 1 : 0;
  if (buffer && room) {
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  *length = n;
}

template <typename Get>
uint32_t order_text(ACE_HANDLE h, uint16_t order, char* buffer, uint32_t* length, Get get) {
  return with_orders(h, [&](Cursor& c, TableOrders& orders) {
    ace::order::Order* o = orders.order(table_number(c, orders, order));
    if (!o) return remember(no_order(c, orders));
    return copy_text(get(*o), buffer, length);
  });
}

uint32_t seek_bytes(Cursor& c, const std::string& key, uint16_t soft, uint16_t* found) {
  auto* nav = dynamic_cast<TagNavigator*>(c.navigator());
  if (!nav) return remember(Status::error(ACE_ERR_NO_ORDER, c.table().path(), "no controlling order"));
  uint32_t n = 0, recno = 0;
  bool hit = false;
  Status s = c.table().record_count(&n);
  if (s.ok()) s = nav->seek(key, &recno, &hit);
  if (!s.ok()) return remember(s);
  if (found) *found = hit ? 1 : 0;
  if (!hit && !soft) recno = 0;
  return remember(c.go_to(recno));
}

}  // namespace

extern "C" {

ACE_RESULT ACE_ENTRY ace_create_index(ACE_HANDLE table, const char* bag, const char* tag, const char* key,
                                      const char* condition, uint32_t options, uint16_t* order) {
  return with_orders(table, [&](Cursor& c, TableOrders& orders) {
    if (!key) return remember(Status::error(ACE_ERR_ARGUMENT, "", "key is null"));
    std::string bag_path = bag && *bag ? bag_file(c, bag) : "";
    std::string name = tag && *tag ? tag : "";
    if (bag_path.empty() && c.table_type() == ACE_TABLE_NTX && !name.empty())
      bag_path = ntx_file_for_tag(c, name);
    if (name.empty()) {
      if (bag_path.empty()) return remember(Status::error(ACE_ERR_TAG_NAME, c.table().path(), "no tag and no bag"));
      name = base_name(bag_path);
    }
    close_other_bags(c, orders);
    ace::order::OrderSpec spec{name, key, condition ? condition : "", (options & ACE_INDEX_UNIQUE) != 0,
                               (options & ACE_INDEX_DESCENDING) != 0};
    size_t number = 0;
    Status s = orders.create_order(bag_path, spec, &number);
    if (!s.ok()) return remember(s);
    add_open_order(c, orders, number);
    if (order) *order = static_cast<uint16_t>(handle_number(c, orders, number));
    if (!(s = set_controlling(c, orders, number)).ok()) return remember(s);
    return remember(c.go_top());
  });
}

ACE_RESULT ACE_ENTRY ace_open_index(ACE_HANDLE table, const char* bag, uint16_t* count) {
  return with_orders(table, [&](Cursor& c, TableOrders& orders) {
    if (!bag || !*bag) return remember(Status::error(ACE_ERR_ARGUMENT, "", "no bag named"));
    const std::string path = bag_file(c, bag);
    Status s = orders.open_bag(path, false);
    if (!s.ok()) return remember(s);
    for (size_t n = 1; n <= orders.order_count(); ++n)
      if (orders.order(n)->path() == path) add_open_order(c, orders, n);
    if (count) *count = static_cast<uint16_t>(open_orders(c, orders).size());
    return ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_close_indexes(ACE_HANDLE table) {
  return with_orders(table, [&](Cursor& c, TableOrders& orders) {
    close_other_bags(c, orders);
    return ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_close_orders(ACE_HANDLE table) {
  return with_orders(table, [&](Cursor& c, TableOrders& orders) {
    close_other_bags(c, orders);
    // The structural bag stays bound to the table, which keeps its tags up to
    // date; this handle just no longer counts them among its orders.
    c.open_orders().emplace();
    return ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_set_order(ACE_HANDLE table, uint16_t order) {
  return with_orders(table, [&](Cursor& c, TableOrders& orders) {
    const size_t n = table_number(c, orders, order);
    if (order != 0 && n == 0) return remember(no_order(c, orders));
    return remember(set_controlling(c, orders, n));
  });
}

ACE_RESULT ACE_ENTRY ace_set_order_by_name(ACE_HANDLE table, const char* tag) {
  return with_orders(table, [&](Cursor& c, TableOrders& orders) {
    if (!tag || !*tag) return remember(set_controlling(c, orders, 0));
    size_t n = handle_number_of_tag(c, orders, tag);
    if (!n) return remember(no_order(c, orders, std::string("no order of tag ") + tag));
    return remember(set_controlling(c, orders, table_number(c, orders, n)));
  });
}

ACE_RESULT ACE_ENTRY ace_order_number(ACE_HANDLE table, const char* tag, uint16_t* order) {
  return with_orders(table, [&](Cursor& c, TableOrders& orders) {
    if (!tag || !order) return remember(Status::error(ACE_ERR_ARGUMENT, "", "tag and order are required"));
    size_t n = handle_number_of_tag(c, orders, tag);
    if (!n) return remember(no_order(c, orders, std::string("no order of tag ") + tag));
    *order = static_cast<uint16_t>(n);
    return ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_get_order(ACE_HANDLE table, uint16_t* order) {
  return with_orders(table, [&](Cursor& c, TableOrders& orders) {
    if (!order) return remember(Status::error(ACE_ERR_ARGUMENT, "", "order pointer is null"));
    *order = static_cast<uint16_t>(handle_number(c, orders, controlling(c)));
    return ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_order_count(ACE_HANDLE table, uint16_t* count) {
  return with_orders(table, [&](Cursor& c, TableOrders& orders) {
    if (!count) return remember(Status::error(ACE_ERR_ARGUMENT, "", "count pointer is null"));
    *count = static_cast<uint16_t>(open_orders(c, orders).size());
    return ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_order_name(ACE_HANDLE table, uint16_t order, char* buffer, uint32_t* length) {
  return order_text(table, order, buffer, length, [](ace::order::Order& o) { return o.name(); });
}
ACE_RESULT ACE_ENTRY ace_order_key(ACE_HANDLE table, uint16_t order, char* buffer, uint32_t* length) {
  return order_text(table, order, buffer, length, [](ace::order::Order& o) { return o.key_expr(); });
}
ACE_RESULT ACE_ENTRY ace_order_condition(ACE_HANDLE table, uint16_t order, char* buffer, uint32_t* length) {
  return order_text(table, order, buffer, length, [](ace::order::Order& o) { return o.for_expr(); });
}
ACE_RESULT ACE_ENTRY ace_order_bag(ACE_HANDLE table, uint16_t order, char* buffer, uint32_t* length) {
  return order_text(table, order, buffer, length, [](ace::order::Order& o) { return o.path(); });
}

ACE_RESULT ACE_ENTRY ace_order_options(ACE_HANDLE table, uint16_t order, uint32_t* options) {
  return with_orders(table, [&](Cursor& c, TableOrders& orders) {
    if (!options) return remember(Status::error(ACE_ERR_ARGUMENT, "", "options pointer is null"));
    ace::order::Order* o = orders.order(table_number(c, orders, order));
    if (!o) return remember(no_order(c, orders));
    *options = (o->unique() ? ACE_INDEX_UNIQUE : 0u) | (o->descending() ? ACE_INDEX_DESCENDING : 0u);
    return ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_seek(ACE_HANDLE table, const char* key, uint32_t length, uint16_t soft, uint16_t* found) {
  return with_orders(table, [&](Cursor& c, TableOrders&) {
    if (!key) return remember(Status::error(ACE_ERR_ARGUMENT, "", "key is null"));
    return seek_bytes(c, std::string(key, length), soft, found);
  });
}

ACE_RESULT ACE_ENTRY ace_seek_double(ACE_HANDLE table, double value, uint16_t soft, uint16_t* found) {
  return with_orders(table, [&](Cursor& c, TableOrders& orders) {
    ace::order::Order* o = orders.order(controlling(c));
    if (!o) return remember(Status::error(ACE_ERR_NO_ORDER, c.table().path(), "no controlling order"));
    std::string key;
    if (o->ntx_format) {
      // An NTX file keeps numbers as text of its key size and decimals, dates
      // as YYYYMMDD.
      if (o->spec.type == ace::expr::KeyType::Date) {
        const ace::expr::Ymd d = ace::expr::ymd_from_julian(static_cast<int32_t>(value));
        return seek_bytes(c, ace::ntx::date_key(d.year, d.month, d.day), soft, found);
      }
      if (o->spec.type != ace::expr::KeyType::Numeric ||
          !ace::ntx::numeric_key(value, o->ntx_format->size, o->ntx_format->decimals, &key))
        return remember(Status::error(ACE_ERR_KEY_TYPE, c.table().path(), "the controlling order is not keyed on a number"));
      return seek_bytes(c, key, soft, found);
    }
    // The value's own key; the seek puts a tag's null byte ahead of it.
    const int value_len = o->tag->key_len() - (o->layout.null_byte ? 1 : 0);
    if (value_len == 4 && o->tag->kind() == ace::cdx::KeyKind::Binary) {
      uint8_t b[4];
      ace::expr::encode_integer_key(static_cast<int32_t>(value), b);
      key.assign(reinterpret_cast<char*>(b), 4);
    } else if (value_len == 8 && o->tag->kind() == ace::cdx::KeyKind::Binary) {
      uint8_t b[8];
      ace::expr::encode_double_key(value, b);
      key.assign(reinterpret_cast<char*>(b), 8);
    } else {
      return remember(Status::error(ACE_ERR_KEY_TYPE, c.table().path(), "the controlling order is not keyed on a number"));
    }
    return seek_bytes(c, key, soft, found);
  });
}

ACE_RESULT ACE_ENTRY ace_verify_indexes(ACE_HANDLE table, uint32_t* problems, char* report,
                                        uint32_t* report_length) {
  return with_orders(table, [&](Cursor&, TableOrders& orders) {
    std::vector<ace::order::VerifyProblem> found;
    Status s = ace::order::verify_orders(orders, &found);
    if (!s.ok()) return remember(s);
    if (problems) *problems = static_cast<uint32_t>(found.size());
    std::string text;
    for (const auto& p : found) text += (text.empty() ? "" : "\n") + ace::order::describe(p);
    copy_cut(text, report, report_length);
    if (found.empty()) return ACE_OK;
    return remember(Status::error(ACE_ERR_INDEX_VERIFY, found.front().file, ace::order::describe(found.front())));
  });
}

ACE_RESULT ACE_ENTRY ace_reindex(ACE_HANDLE table) {
  return with_orders(table, [&](Cursor& c, TableOrders& orders) {
    c.set_navigator(nullptr);
    return remember(orders.reindex());
  });
}

}  // extern "C"
