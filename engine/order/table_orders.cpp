// Opening bags and binding their tags to the table: each tag's key and FOR
// texts compiled against the table's fields, and whether the engine can keep
// it up to date; finding orders by number and by name.
#include "order/table_orders.h"

#include <algorithm>
#include <cctype>

#include "order/record_adapter.h"
#include "order/tag_spec.h"
#include "table/table.h"

namespace ace::order {

namespace {

// Bytes of a tag header that other programs leave zero for machine order and
// where a tag of another collation carries that collation's name.
constexpr size_t kCollationFrom = 36, kCollationTo = 502;

// The collation a tag header names, empty for machine order.
std::string collation_of(cdx::Bag& bag, const cdx::Tag& tag) {
  uint8_t h[512];
  if (!bag.store().read(tag.header_offset(), h, sizeof h).ok()) return "";
  std::string name;
  for (size_t i = kCollationFrom; i < kCollationTo; ++i) {
    if (std::isalpha(h[i])) {
      name.push_back(static_cast<char>(h[i]));
    } else if (!name.empty()) {
      if (name.size() >= 3) break;
      name.clear();
    }
  }
  if (name.size() < 3 || upper(name) == "MACHINE") return "";
  return name;
}

}  // namespace

void accept_programs(Order& o, expr::CompileResult key, expr::CompileResult cond) {
  o.key = std::move(key.program);
  if (cond) o.condition = std::move(cond.program);
  o.maintainable = true;
  o.unreproducible = false;
  o.record_only = o.key->reads_record_only() && (!o.condition || o.condition->reads_record_only());
  o.checkable =
      o.record_only && !o.key->reads_date_settings() && (!o.condition || !o.condition->reads_date_settings());
}

Status from_cdx(const cdx::Status& s, const std::string& file) {
  switch (s.code) {
    case cdx::Status::Ok:
      return Status::success();
    case cdx::Status::Invalid:
    case cdx::Status::NotFound:
      return Status::error(ACE_ERR_ARGUMENT, file, s.message);
    case cdx::Status::Full:
      return Status::error(ACE_ERR_FILE_FULL, file, s.message);
    default:
      return Status::error(ACE_ERR_INDEX, file, s.message);
  }
}

Order* TableOrders::order(size_t number) {
  return number >= 1 && number <= orders_.size() ? &orders_[number - 1] : nullptr;
}

size_t TableOrders::find_order(std::string_view tag) const {
  std::string t = upper(tag);
  for (size_t i = 0; i < orders_.size(); ++i)
    if (orders_[i].name() == t) return i + 1;
  return 0;
}

const std::string& TableOrders::structural_path() const {
  static const std::string none;
  for (auto& b : bags_)
    if (b.structural) return b.path;
  return none;
}

Status TableOrders::open_bag(const std::string& path, bool structural) {
  for (auto& b : bags_)
    if (b.path == path) return Status::success();
  if (is_ntx_path(path)) {
    OpenBag b{path, false, nullptr, nullptr, nullptr, nullptr};
    Status s = open_ntx(path, &b.ntx);
    if (!s.ok()) return s;
    bags_.push_back(std::move(b));
    rebind_all();
    return Status::success();
  }
  std::unique_ptr<io::File> file;
  io::IoStatus io = io::open_file(path, table_.read_only() ? io::Access::ReadOnly : io::Access::ReadWrite,
                                  table_.shared() ? io::Share::DenyNone : io::Share::Exclusive,
                                  io::Disposition::OpenExisting, &file);
  if (!io.ok()) return from_io(io, ACE_ERR_OPEN, path, "cannot open the index file");
  OpenBag b{path, structural, nullptr, nullptr, nullptr, nullptr};
  cdx::Status s = cdx::Bag::open(std::move(file), &b.bag);
  if (!s.ok()) return Status::error(ACE_ERR_INDEX, path, s.message);
  // Others may change a shared bag without moving its counter; one this open
  // has alone grows ahead of its new pages.
  b.bag->store().set_validating(table_.shared());
  b.bag->store().set_grow_ahead(!table_.shared() && !table_.read_only());
  bags_.push_back(std::move(b));
  rebind_all();
  return Status::success();
}

void TableOrders::rebind_all() {
  orders_.clear();
  blank_keys_.known = false;
  // The structural bag's orders come first.
  std::stable_sort(bags_.begin(), bags_.end(),
                   [](const OpenBag& a, const OpenBag& b) { return a.structural && !b.structural; });
  for (auto& b : bags_) bind(b);
}

void TableOrders::bind(OpenBag& b) {
  forget_keys(&written_);
  if (b.ntx) {
    bind_ntx(b);
    return;
  }
  TableSchema schema(table_, alias_);
  const expr::EvalSettings& es = eval_settings();
  cdx::Bag* bag = b.active();
  for (auto& tag : bag->tags()) {
    Order o;
    o.bag = bag;
    o.tag = tag.get();
    FieldRecorder key_fields(schema), for_fields(schema);
    expr::CompileResult key = expr::compile(tag->key_expr(), key_fields, es);
    expr::Error err;
    std::string collation = collation_of(*bag, *tag);
    // Malformed text is damage; anything else the engine does not know is the
    // owner's and makes the keys ones it cannot reproduce.
    o.unreproducible = true;
    if (!collation.empty()) {
      o.problem = "keys in collation " + collation + ", not in machine order";
    } else if (!key) {
      o.problem = "key \"" + tag->key_expr() + "\": " + key.error.message;
      o.unreproducible = key.error.kind != expr::ErrorKind::Syntax;
    } else if (!key.program->key_spec(&o.spec, &err)) {
      o.problem = "key \"" + tag->key_expr() + "\": " + err.message;
    } else {
      tag->set_kind(kind_of(o.spec));
      expr::CompileResult cond;
      if (!tag->for_expr().empty()) cond = expr::compile(tag->for_expr(), for_fields, es);
      o.layout = key_layout(table_.header(), tag->key_expr(), key_fields.used(), tag->for_expr(), for_fields.used(),
                            tag->header().nullable());
      if ((tag->header().options & cdx::kOptFor) && tag->for_expr().empty()) {
        // The header says the tag has a FOR condition: its text is lost.
        o.problem = "its header marks a FOR condition, but none is stored";
        o.unreproducible = false;
      } else if (!tag->for_expr().empty() && !cond) {
        o.problem = "FOR \"" + tag->for_expr() + "\": " + cond.error.message;
        o.unreproducible = cond.error.kind != expr::ErrorKind::Syntax;
      } else if (o.layout.key_len(o.spec.length) != tag->key_len()) {
        // Nothing the engine knows of lays keys out so: the tag header is wrong.
        o.problem = "key \"" + tag->key_expr() + "\" gives keys of another length than the tag's";
        o.unreproducible = false;
      } else if (!o.layout.unreproducible.empty()) {
        o.problem = o.layout.unreproducible;
      } else {
        accept_programs(o, std::move(key), std::move(cond));
      }
    }
    orders_.push_back(std::move(o));
  }
}

// A structural bag is started under the file lock, so a writer that holds a
// record lock (updates) or the header lock (appends) sees either no mark or a
// finished bag.
Status TableOrders::adopt_structural_bag() {
  if (watched_bag_.empty()) return Status::success();
  uint8_t flags = 0;
  io::IoStatus io = table_.read_header_bytes(28, &flags, 1);
  if (!io.ok()) return from_io(io, ACE_ERR_READ, table_.path(), "cannot read the table header");
  if (!(flags & dbf::kHasStructuralCdx) || !io::file_exists(watched_bag_)) return Status::success();
  std::string path = std::move(watched_bag_);
  watched_bag_.clear();
  return open_bag(path, true);
}

void TableOrders::close_other_bags() {
  bags_.erase(std::remove_if(bags_.begin(), bags_.end(), [](const OpenBag& b) { return !b.structural; }),
              bags_.end());
  rebind_all();
}

}  // namespace ace::order
