#include "order/table_orders.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "dbf/record.h"
#include "engine_settings.h"
#include "io/memory_file.h"
#include "order/file_lock.h"
#include "order/record_adapter.h"
#include "table/table.h"

namespace ace::order {

namespace {

// Bytes of a tag header that other programs leave zero for machine order and
// where a tag of another collation carries that collation's name.
constexpr size_t kCollationFrom = 36, kCollationTo = 502;

cdx::KeyKind kind_of(const expr::KeySpec& spec) {
  return spec.type == expr::KeyType::Character || spec.type == expr::KeyType::Logical
             ? cdx::KeyKind::Character
             : cdx::KeyKind::Binary;
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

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

// The error number for an expression that failed to compile.
uint32_t compile_error_code(const expr::Error& e) {
  return e.kind == expr::ErrorKind::Type ? ACE_ERR_KEY_TYPE : ACE_ERR_KEY_SYNTAX;
}

}  // namespace

bool valid_tag_name(std::string_view name) {
  if (name.empty() || name.size() > cdx::kTagNameLength) return false;
  if (std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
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
    if (orders_[i].tag->name() == t) return i + 1;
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
  std::unique_ptr<io::File> file;
  io::IoStatus io = io::open_file(path, table_.read_only() ? io::Access::ReadOnly : io::Access::ReadWrite,
                                  table_.shared() ? io::Share::DenyNone : io::Share::Exclusive,
                                  io::Disposition::OpenExisting, &file);
  if (!io.ok()) return from_io(io, ACE_ERR_OPEN, path, "cannot open the index file");
  OpenBag b{path, structural, nullptr, nullptr};
  cdx::Status s = cdx::Bag::open(std::move(file), &b.bag);
  if (!s.ok()) return Status::error(ACE_ERR_INDEX, path, s.message);
  // Others may change a shared bag without moving its counter.
  b.bag->store().set_validating(table_.shared());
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
        o.key = std::move(key.program);
        if (cond) o.condition = std::move(cond.program);
        o.maintainable = true;
        o.unreproducible = false;
        o.record_only = o.key->reads_record_only() && (!o.condition || o.condition->reads_record_only());
        o.checkable = o.record_only && !o.key->reads_date_settings() &&
                      (!o.condition || !o.condition->reads_date_settings());
      }
    }
    orders_.push_back(std::move(o));
  }
}

const expr::EvalSettings& TableOrders::eval_settings() {
  // Looked at for every key: the settings change seldom, so they are copied
  // only when they did.
  const EngineSettings& now = ace::settings();
  if (eval_settings_.date_format != now.date_format) eval_settings_.date_format = now.date_format;
  eval_settings_.epoch = now.epoch;
  return eval_settings_;
}

Status TableOrders::key_of(Order& o, uint32_t recno, std::string_view bytes, std::string* key,
                           bool* included) {
  RecordAdapter ctx(table_, alias_, recno, bytes);
  return key_in(o, ctx, eval_settings(), key, included);
}

Status TableOrders::key_in(Order& o, const RecordAdapter& ctx, const expr::EvalSettings& es, std::string* key,
                           bool* included) {
  if (!o.maintainable)
    return Status::error(ACE_ERR_INDEX_UNMAINTAINABLE, o.bag->path(),
                         "tag " + o.tag->name() + " cannot be evaluated (" + o.problem + ")");
  *included = true;
  if (o.condition) {
    expr::EvalResult r = o.condition->evaluate(ctx, es);
    if (!r.ok() || r.value.type != expr::Value::Type::Logical)
      return Status::error(ACE_ERR_INDEX_UNMAINTAINABLE, o.bag->path(),
                           "FOR condition of tag " + o.tag->name() + " gives no logical value");
    *included = r.value.log;
  }
  expr::Error err;
  if (!o.key->evaluate_key(ctx, es, key, &err))
    return Status::error(ACE_ERR_INDEX_UNMAINTAINABLE, o.bag->path(),
                         "key of tag " + o.tag->name() + ": " + err.message);
  o.layout.apply(table_.header(), ctx.bytes(), key);
  return Status::success();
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

Status TableOrders::check_writable() {
  if (!unreadable_.ok())
    return Status::error(ACE_ERR_INDEX_UNMAINTAINABLE, unreadable_.file,
                         "the index cannot be read (" + unreadable_.text + "); writes are refused until it is repaired");
  Status s = adopt_structural_bag();
  if (!s.ok()) return s;
  for (const Order& o : orders_)
    if (!o.maintainable)
      return Status::error(ACE_ERR_INDEX_UNMAINTAINABLE, o.bag->path(),
                           "tag " + o.tag->name() + " cannot be kept up to date (" + o.problem + ")");
  return Status::success();
}

Status TableOrders::refresh_bags() {
  // Others may have changed the bags since we last looked; when their tags
  // changed, bind them again.
  bool changed = false;
  for (auto& b : bags_) {
    const uint64_t before = b.bag->tag_list_version();
    cdx::Status s = b.bag->refresh();
    if (!s.ok()) return Status::error(ACE_ERR_INDEX, b.path, s.message);
    changed = changed || b.bag->tag_list_version() != before;
  }
  if (changed) rebind_all();
  return Status::success();
}

Status TableOrders::refresh() {
  Status s = refresh_bags();
  if (!s.ok() || change_open_) return s;
  for (auto& b : bags_)
    if (!(s = check_bag(b)).ok()) return s;
  return s;
}

Status TableOrders::check_bag(OpenBag& b) {
  cdx::PageStore& store = b.bag->store();
  bool unfinished = false;
  if (store.marked()) {
    // A change is under way, or its writer stopped. Which, the header lock
    // tells: a live writer holds it (its pages are read as they stand, as
    // between any two changes), a dead one has let it go.
    if (table_.holds_header_lock()) {
      unfinished = true;
    } else if (table_.hold_header().code != ACE_ERR_APPEND_LOCK) {
      // The writer may have ended and let go since the counter was read: it
      // is dead only if the counter, read again under the lock, still says so.
      cdx::Status again = b.bag->refresh();
      unfinished = again.ok() && store.marked();
      table_.release_header();
      if (!again.ok()) return Status::error(ACE_ERR_INDEX, b.path, again.message);
      if (!unfinished) rebind_all();
    }
  }
  const uint32_t mark = store.session_mark();
  if (!unfinished && mark != 0 && mark != table_.session()) {
    Status s = table_.session_ended(mark, &unfinished);
    if (!s.ok()) return s;
  }
  if (!unfinished) {
    if (b.memory) {
      // Mended on disk by a writer since: its pages are the ones to read.
      b.memory.reset();
      rebind_all();
    }
    return Status::success();
  }
  if (b.memory) return Status::success();
  if (table_.read_only()) return build_in_memory(b);
  // begin_change repairs what it finds unfinished.
  Status s = begin_change(false);
  if (!s.ok()) return s;
  end_change(true);
  return Status::success();
}

Status TableOrders::build_in_memory(OpenBag& b) {
  std::vector<OrderSpec> specs;
  for (const Order& o : orders_) {
    if (o.bag != b.bag.get()) continue;
    if (!o.maintainable)
      return Status::error(ACE_ERR_INDEX, b.path,
                           "index left unfinished by a writer that stopped, and tag " + o.tag->name() +
                               " cannot be rebuilt here (" + o.problem + "); a writable open repairs what it can");
    const cdx::Tag& t = *o.tag;
    specs.push_back({t.name(), t.key_expr(), t.for_expr(), t.unique(), t.descending(), true, t.header().nullable()});
  }
  std::unique_ptr<cdx::Bag> copy;
  cdx::Status cs = cdx::Bag::create(io::memory_file(b.path), b.structural, &copy);
  if (!cs.ok()) return Status::error(ACE_ERR_INDEX, b.path, cs.message);
  for (const OrderSpec& spec : specs)
    if (Status s = build_tag(*copy, spec); !s.ok()) return s;
  b.memory = std::move(copy);
  rebind_all();
  return Status::success();
}

Status TableOrders::begin_change(bool header_held) {
  if (change_open_) return Status::success();
  // The journal names the session before anything of it is written. Joined
  // before the header lock is taken, as every writer does (table/session.cpp).
  Status s = table_.join_session();
  if (!s.ok()) return s;
  // The table's header lock guards its bags too: appends hold it anyway, so they
  // need no second lock, and every other change to a bag waits for it.
  if (!header_held && table_.shared()) {
    if (!change_lock_) {
      change_lock_.emplace(table_);
      s = change_lock_->acquire();
      if (!s.ok()) {
        change_lock_.reset();
        return s;
      }
    }
  }
  s = refresh_bags();
  std::vector<OpenBag*> unfinished;
  const uint32_t session = table_.session();
  for (size_t i = 0; s.ok() && i < bags_.size(); ++i) {
    OpenBag& b = bags_[i];
    cdx::PageStore& store = b.bag->store();
    // Only one session is live at a time, and this table is in it: a bag that
    // names another holds what an ended session may have left half on disk.
    bool ended = false;
    if (store.session_mark() != session) {
      ended = store.session_mark() != 0;
      s = from_cdx(store.set_session_mark(session), b.path);
    }
    bool u = false;
    if (s.ok()) s = from_cdx(store.begin_change(&u), b.path);
    if (u || ended) unfinished.push_back(&b);
    // The mark of the change is on the disk before its first page.
    if (s.ok()) s = table_.order_point(store.file(), store.remote(), "cannot flush the index file");
    // Bags marked already are unmarked again when this one cannot be, but for
    // those left unfinished before, which keep their mark.
    if (!s.ok())
      for (size_t j = 0; j < i; ++j) {
        cdx::PageStore& other = bags_[j].bag->store();
        if (std::find(unfinished.begin(), unfinished.end(), &bags_[j]) != unfinished.end()) other.abandon_change();
        else other.end_change();
      }
  }
  change_open_ = s.ok();
  for (OpenBag* b : unfinished)
    if (s.ok()) s = repair_bag(*b);
  if (!s.ok()) {
    // A repair that failed leaves its mark for the next writer.
    end_change(unfinished.empty());
    change_lock_.reset();
  }
  return s;
}

void TableOrders::end_change(bool finished) {
  if (!change_open_) return;
  // A held change ends in release_change.
  if (change_holds_ > 0) {
    if (!finished) held_unfinished_ = true;
    return;
  }
  for (auto& b : bags_) {
    cdx::PageStore& store = b.bag->store();
    // Every page of the change is on the disk before the mark goes; written
    // before others may look: they learn of the change from it.
    if (finished && table_.order_point(store.file(), store.remote(), "cannot flush the index file").ok())
      store.end_change();
    else store.abandon_change();
  }
  change_open_ = false;
  change_lock_.reset();
}

Status TableOrders::sync_bags(bool end_session) {
  Status first;
  for (auto& b : bags_) {
    cdx::PageStore& store = b.bag->store();
    Status s = from_cdx(store.sync(), b.path);
    if (s.ok() && end_session && store.session_mark() != 0 && store.session_mark() == table_.session())
      s = from_cdx(store.set_session_mark(0), b.path);
    if (first.ok()) first = s;
  }
  return first;
}

Status TableOrders::write_back_views() {
  Status first;
  for (auto& b : bags_) {
    io::IoStatus io = b.bag->store().file().write_back_view();
    if (first.ok() && !io.ok()) first = from_io(io, ACE_ERR_WRITE, b.path, "cannot write back the index");
  }
  return first;
}

Status TableOrders::on_append(uint32_t recno, const table::RecordView& rec) {
  // Looked at again under the header lock: check_writable came before it.
  Status s = adopt_structural_bag();
  if (!s.ok()) return s;
  if (orders_.empty()) return Status::success();
  if (!(s = check_writable()).ok()) return s;
  // Begun by before_append, unless the bag was adopted just now.
  if (!(s = begin_change(true)).ok()) return s;
  const expr::EvalSettings& es = eval_settings();
  // A blank record has the keys the last one had, unless a key or condition
  // reads the record number or the clock, or the date settings changed.
  const bool blank = rec.bytes() == table_.blank_record();
  const bool again = blank && blank_keys_.known && blank_keys_.keys.size() == orders_.size() &&
                     blank_keys_.date_format == es.date_format && blank_keys_.epoch == es.epoch;
  std::optional<RecordAdapter> ctx;
  if (!again) ctx.emplace(table_, alias_, recno, rec.bytes());
  written_.keys.resize(orders_.size());
  written_.included.resize(orders_.size());
  for (size_t i = 0; i < orders_.size(); ++i) {
    Order& o = orders_[i];
    std::string& key = written_.keys[i];
    bool included;
    if (again) {
      key = blank_keys_.keys[i];
      included = blank_keys_.included[i] != 0;
    } else if (!(s = key_in(o, *ctx, es, &key, &included)).ok()) {
      break;
    }
    written_.included[i] = included;
    if (!included) continue;
    // The same key that an update under this held change left to take out (a
    // blank record's, written since): the entry moves to the new record.
    bool moved = false;
    for (size_t j = 0; j < pending_count_; ++j) {
      PendingRemoval& p = pending_[j];
      if (p.tag != o.tag || p.key != key) continue;
      cdx::Status c = o.tag->move_entry(key, p.recno, recno, &moved);
      if (!c.ok()) {
        s = from_cdx(c, o.bag->path());
      } else if (moved) {
        std::swap(p, pending_[pending_count_ - 1]);
        --pending_count_;
      }
      break;
    }
    if (!s.ok()) break;
    if (moved) continue;
    // A unique tag that holds the key keeps its earlier record. (The index
    // layer's result is turned into the engine's only on failure: appends
    // come through here by the million.)
    if (cdx::Status c = o.tag->insert(key, recno); !c.ok()) {
      s = from_cdx(c, o.bag->path());
      break;
    }
  }
  // Kept for the update that follows a blank append (its fields).
  if (s.ok()) {
    written_.recno = recno;
    written_.bytes.assign(rec.bytes());
    if (blank && !again) {
      blank_keys_.known = std::all_of(orders_.begin(), orders_.end(), [](const Order& o) { return o.record_only; });
      blank_keys_.keys = written_.keys;
      blank_keys_.included = written_.included;
      blank_keys_.date_format = es.date_format;
      blank_keys_.epoch = es.epoch;
    }
  } else {
    forget_keys(&written_);
  }
  // The change ends in after_append, once the record is counted.
  return s;
}

void TableOrders::after_append(bool counted) { end_change(counted); }

Status TableOrders::before_append(uint32_t recno) {
  (void)recno;
  if (orders_.empty()) return Status::success();
  // The change lasts until the new record is counted, so an appender killed on
  // the way leaves the mark.
  Status s = begin_change(true);
  if (!s.ok()) return s;
  // A bag without room refuses the append before the record is written: the
  // change ends whole, nothing in it.
  if (!(s = check_room_for_append()).ok()) end_change(true);
  return s;
}

Status TableOrders::before_update(uint32_t recno, const table::RecordView& before,
                                  const table::RecordView& after) {
  if (orders_.empty()) return Status::success();
  // Marked before the record changes: a writer killed between the record and
  // its keys leaves the mark.
  Status s = begin_change(false);
  if (!s.ok()) return s;
  if (!(s = check_room_for_update(recno, before.bytes(), after.bytes())).ok()) end_change(true);
  return s;
}

Status TableOrders::check_room_for_append() {
  for (auto& b : bags_)
    if (Status s = from_cdx(b.bag->check_room_for_inserts(), b.path); !s.ok()) return s;
  return Status::success();
}

Status TableOrders::check_room_for_update(uint32_t recno, std::string_view before, std::string_view after) {
  std::vector<cdx::Tag*> changing;
  std::string old_key, new_key;
  for (auto& b : bags_) {
    // Far from the limit no key is looked at.
    if (!b.bag->near_size_limit(b.bag->tags().size())) continue;
    changing.clear();
    for (Order& o : orders_) {
      if (o.bag != b.bag.get()) continue;
      bool was_in = false, is_in = false;
      Status s = key_of(o, recno, before, &old_key, &was_in);
      if (s.ok()) s = key_of(o, recno, after, &new_key, &is_in);
      if (!s.ok()) return s;
      if (was_in == is_in && old_key == new_key) continue;
      if (is_in) changing.push_back(o.tag);
      // A unique tag gives the key it takes out to another record of that key.
      if (was_in && o.tag->unique()) changing.push_back(o.tag);
    }
    if (Status s = from_cdx(b.bag->check_room_for_inserts(&changing), b.path); !s.ok()) return s;
  }
  return Status::success();
}

void TableOrders::end_update(bool finished) { end_change(finished); }

void TableOrders::hold_change() { ++change_holds_; }

Status TableOrders::release_change() {
  if (change_holds_ == 0 || --change_holds_ > 0) return Status::success();
  Status s;
  // A part that failed leaves the bag marked for repair; nothing more is done.
  for (size_t j = 0; j < pending_count_; ++j) {
    if (held_unfinished_ || !s.ok()) break;
    const PendingRemoval& p = pending_[j];
    s = from_cdx(p.tag->remove(p.key, p.recno), p.bag->path());
  }
  pending_count_ = 0;
  const bool finished = s.ok() && !held_unfinished_;
  held_unfinished_ = false;
  end_change(finished);
  return s;
}

// A unique tag lost the record that held a key: the first other record with that
// key, if any, takes its place.
Status TableOrders::replace_unique(Order& o, const std::string& key, uint32_t skip) {
  uint32_t n = 0;
  Status s = table_.record_count(&n);
  if (!s.ok()) return s;
  std::string bytes, k;
  for (uint32_t r = 1; r <= n; ++r) {
    if (r == skip) continue;
    if (!(s = table_.read_record(r, &bytes)).ok()) return s;
    bool included;
    if (!(s = key_of(o, r, bytes, &k, &included)).ok()) return s;
    if (included && k == key) return from_cdx(o.tag->insert(k, r), o.bag->path());
  }
  return Status::success();
}

Status TableOrders::on_update(uint32_t recno, const table::RecordView& before,
                              const table::RecordView& after) {
  if (orders_.empty()) return Status::success();
  Status s = begin_change(false);
  if (!s.ok()) return s;
  // The old keys are the ones this open gave the record, when it wrote these
  // very bytes last; the new ones take their place.
  const bool known = holds_keys_of(written_, recno, before.bytes(), orders_.size());
  forget_keys(&written_);
  written_.keys.resize(orders_.size());
  written_.included.resize(orders_.size());
  std::string old_key;
  RecordAdapter ctx(table_, alias_, recno, after.bytes());
  const expr::EvalSettings& es = eval_settings();
  for (size_t i = 0; i < orders_.size(); ++i) {
    Order& o = orders_[i];
    std::string& new_key = written_.keys[i];
    bool was_in, is_in;
    if (known) {
      old_key.swap(new_key);
      was_in = written_.included[i] != 0;
    } else if (!(s = key_of(o, recno, before.bytes(), &old_key, &was_in)).ok()) {
      break;
    }
    if (!(s = key_in(o, ctx, es, &new_key, &is_in)).ok()) break;
    written_.included[i] = is_in;
    if (was_in == is_in && old_key == new_key) continue;
    // Under a held change the old entry may be wanted again by the append that
    // follows; taken out at the latest when the change is released.
    if (was_in && change_holds_ > 0 && !o.tag->unique()) {
      if (pending_count_ == pending_.size()) pending_.emplace_back();
      PendingRemoval& p = pending_[pending_count_++];
      p.tag = o.tag;
      p.bag = o.bag;
      p.recno = recno;
      p.key.swap(old_key);  // old_key takes a spent buffer, not a new one
      was_in = false;
    }
    if (was_in) {
      bool removed = false;
      if (cdx::Status c = o.tag->remove(old_key, recno, &removed); !c.ok()) {
        s = from_cdx(c, o.bag->path());
        break;
      }
      if (removed && o.tag->unique() && !(s = replace_unique(o, old_key, recno)).ok()) break;
    }
    if (is_in) {
      bool added = false;
      if (cdx::Status c = o.tag->insert(new_key, recno, &added); !c.ok()) {
        s = from_cdx(c, o.bag->path());
        break;
      }
      if (!added && o.tag->unique()) {
        // The key is held already; the lower record number keeps it.
        cdx::Cursor c;
        bool found;
        if (!(s = from_cdx(o.tag->seek(new_key, &c, &found), o.bag->path())).ok()) break;
        if (found && c.recno > recno) {
          if (!(s = from_cdx(o.tag->remove(new_key, c.recno), o.bag->path())).ok()) break;
          if (!(s = from_cdx(o.tag->insert(new_key, recno), o.bag->path())).ok()) break;
        }
      }
    }
  }
  if (s.ok()) {
    written_.recno = recno;
    written_.bytes.assign(after.bytes());
  }
  // The change ends in end_update, once the record is final.
  if (!s.ok() && s.file.empty()) s.file = table_.path();
  return s;
}

Status TableOrders::compile_spec(const OrderSpec& spec, Order* bound, const std::string& file) {
  TableSchema schema(table_, alias_);
  FieldRecorder key_fields(schema), for_fields(schema);
  const expr::EvalSettings& es = eval_settings();
  expr::CompileResult key = expr::compile(spec.key_expr, key_fields, es);
  if (!key) return Status::error(compile_error_code(key.error), file, "key expression: " + key.error.message);
  expr::Error err;
  if (!key.program->key_spec(&bound->spec, &err))
    return Status::error(ACE_ERR_KEY_TYPE, file, "key expression: " + err.message);
  bound->key = std::move(key.program);
  if (!spec.for_expr.empty()) {
    expr::CompileResult cond = expr::compile(spec.for_expr, for_fields, es);
    if (!cond)
      return Status::error(compile_error_code(cond.error), file, "FOR condition: " + cond.error.message);
    bound->condition = std::move(cond.program);
  }
  const bool null_byte = spec.keep_layout ? spec.null_byte : reads_nullable(table_.header(), key_fields.used());
  bound->layout = key_layout(table_.header(), spec.key_expr, key_fields.used(), spec.for_expr, for_fields.used(),
                             null_byte);
  if (!bound->layout.unreproducible.empty())
    return Status::error(ACE_ERR_INDEX_UNMAINTAINABLE, file, bound->layout.unreproducible);
  if (bound->layout.key_len(bound->spec.length) > expr::kMaxKeyLength)
    return Status::error(ACE_ERR_KEY_TYPE, file, "key expression: the key is longer than a tag holds");
  bound->maintainable = true;
  return Status::success();
}

Status TableOrders::gather_keys(Order& bound, const std::string& bag_path, cdx::KeySet* keys) {
  uint32_t n = 0;
  Status s = table_.record_count(&n);
  if (!s.ok()) return s;
  keys->bytes.clear();
  keys->recnos.clear();
  keys->bytes.reserve(static_cast<size_t>(n) * static_cast<size_t>(bound.layout.key_len(bound.spec.length)));
  keys->recnos.reserve(n);
  RecordAdapter ctx(table_, alias_, 0, {});
  const expr::EvalSettings& es = eval_settings();
  std::string k;
  expr::Error err;
  // Records are read many at a time: one read per record would cost more than
  // the sort.
  const auto& h = table_.header();
  const uint32_t per_chunk = std::max<uint32_t>(1, (1u << 20) / h.record_length);
  std::string chunk;
  uint32_t chunk_first = 1, chunk_count = 0;
  for (uint32_t r = 1; r <= n; ++r) {
    if (r >= chunk_first + chunk_count) {
      chunk_first = r;
      chunk_count = std::min(per_chunk, n - r + 1);
      chunk.resize(size_t(chunk_count) * h.record_length);
      io::IoStatus io = table_.file().read_at(uint64_t(h.header_length) + uint64_t(r - 1) * h.record_length,
                                              &chunk[0], chunk.size());
      if (!io.ok()) return from_io(io, ACE_ERR_READ, table_.path(), "cannot read records");
    }
    std::string_view bytes(chunk.data() + size_t(r - chunk_first) * h.record_length, h.record_length);
    if (const std::string* restored = table_.restored_record(r)) bytes = *restored;
    ctx.reset(r, bytes);
    if (bound.condition) {
      expr::EvalResult cr = bound.condition->evaluate(ctx, es);
      if (!cr.ok() || cr.value.type != expr::Value::Type::Logical)
        return Status::error(ACE_ERR_KEY_TYPE, bag_path, "FOR condition gives no logical value");
      if (!cr.value.log) continue;
    }
    if (!bound.key->evaluate_key(ctx, es, &k, &err))
      return Status::error(ACE_ERR_KEY_TYPE, bag_path, "key expression: " + err.message);
    bound.layout.apply(h, bytes, &k);
    keys->bytes += k;
    keys->recnos.push_back(r);
  }
  return Status::success();
}

Status TableOrders::build_tag(cdx::Bag& bag, const OrderSpec& spec) {
  Order bound;
  bound.bag = &bag;
  Status s = compile_spec(spec, &bound, bag.path());
  if (!s.ok()) return s;
  cdx::KeySet keys;
  if (!(s = gather_keys(bound, bag.path(), &keys)).ok()) return s;
  cdx::TagSpec ts{upper(spec.tag), spec.key_expr, spec.for_expr, bound.layout.key_len(bound.spec.length),
                  kind_of(bound.spec), spec.unique, spec.descending, bound.layout.null_byte};
  return from_cdx(bag.create_tag(ts, keys, nullptr), bag.path());
}

Status TableOrders::create_bag(const std::string& path, bool structural) {
  std::unique_ptr<io::File> file;
  io::IoStatus io = io::open_file(path, io::Access::ReadWrite,
                                  table_.shared() ? io::Share::DenyNone : io::Share::Exclusive,
                                  io::Disposition::CreateAlways, &file);
  if (!io.ok()) return from_io(io, ACE_ERR_CREATE, path, "cannot create the index file");
  OpenBag b{path, structural, nullptr, nullptr};
  cdx::Status cs = cdx::Bag::create(std::move(file), structural, &b.bag);
  if (cs.ok()) cs = b.bag->store().sync();
  if (cs.ok()) b.bag->store().set_validating(table_.shared());
  if (!cs.ok()) return Status::error(ACE_ERR_INDEX, path, cs.message);
  // The new file's name survives a power cut before anything relies on it.
  io = io::sync_folder_of(path);
  if (!io.ok()) return from_io(io, ACE_ERR_CREATE, path, "cannot make the index file durable");
  bags_.push_back(std::move(b));
  return Status::success();
}

Status TableOrders::create_order(const std::string& bag_path, const OrderSpec& spec, size_t* order_number) {
  if (table_.read_only()) return Status::error(ACE_ERR_READONLY, table_.path(), "table is open read-only");
  if (!valid_tag_name(spec.tag))
    return Status::error(ACE_ERR_TAG_NAME, table_.path(), "\"" + spec.tag + "\" is no tag name");
  // A new bag would take the damaged one's place and lose its tags.
  if (!unreadable_.ok()) return check_writable();
  // A key that does not compile leaves no file behind.
  Order probe;
  Status s = compile_spec(spec, &probe, table_.path());
  if (!s.ok()) return s;

  const bool structural = bag_path.empty();
  const std::string base = table::strip_extension(structural ? table_.path() : bag_path);
  std::string path = structural || table::strip_extension(bag_path) == bag_path
                         ? table::companion_path(base, ".cdx")
                         : bag_path;
  OpenBag* target = nullptr;
  for (auto& b : bags_)
    if (structural ? b.structural : b.path == path) target = &b;

  // The session first, before any lock (table/session.cpp).
  if (!(s = table_.join_session()).ok()) return s;
  // No other user writes while the tag is built from the records: the whole
  // table is locked (appends and record locks wait), so the new tag misses
  // nobody's record and a new structural bag is complete before anyone sees it.
  FileLock whole(table_);
  if (!(s = whole.acquire()).ok()) return s;
  if (!target) {
    if (structural) {
      // Whatever file has the name is not this table's bag: its header says so.
      if (!(s = create_bag(path, true)).ok()) return s;
      watched_bag_.clear();
      uint8_t flags = static_cast<uint8_t>(table_.header().flags | dbf::kHasStructuralCdx);
      io::IoStatus io = table_.file().write_at(28, &flags, 1);
      if (io.ok()) io = table_.file().sync();
      if (!io.ok()) return from_io(io, ACE_ERR_WRITE, table_.path(), "cannot mark the structural index");
    } else if (io::file_exists(path)) {
      if (!(s = open_bag(path, false)).ok()) return s;
    } else if (!(s = create_bag(path, false)).ok()) {
      return s;
    }
    for (auto& b : bags_)
      if (structural ? b.structural : b.path == path) target = &b;
  }
  // The file lock covers the header lock.
  if (!(s = begin_change(true)).ok()) return s;
  cdx::Bag* bag = target->bag.get();
  s = build_tag(*bag, spec);
  // A tag refused for want of room wrote nothing: no repair is asked for.
  end_change(s.ok() || s.code == ACE_ERR_FILE_FULL);
  rebind_all();
  if (!s.ok()) return s;
  *order_number = 0;
  for (size_t i = 0; i < orders_.size(); ++i)
    if (orders_[i].bag == bag && orders_[i].tag->name() == upper(spec.tag)) *order_number = i + 1;
  return Status::success();
}

void TableOrders::close_other_bags() {
  bags_.erase(std::remove_if(bags_.begin(), bags_.end(), [](const OpenBag& b) { return !b.structural; }),
              bags_.end());
  rebind_all();
}

Status TableOrders::reindex() {
  if (table_.read_only()) return Status::error(ACE_ERR_READONLY, table_.path(), "table is open read-only");
  if (table_.shared())
    return Status::error(ACE_ERR_EXCLUSIVE_NEEDED, table_.path(), "reindexing needs the table opened exclusively");
  Status s = check_writable();
  if (!s.ok()) return s;
  if (!(s = table_.join_session()).ok()) return s;
  // Each bag is written afresh beside the old one from the old one's tag
  // definitions, and only then takes its place: a failure on the way leaves the
  // old bag as it was.
  std::vector<std::pair<OpenBag, std::vector<OrderSpec>>> plans;
  for (auto& b : bags_) {
    std::vector<OrderSpec> specs;
    for (auto& t : b.bag->tags())
      specs.push_back({t->name(), t->key_expr(), t->for_expr(), t->unique(), t->descending(), true,
                       t->header().nullable()});
    plans.push_back({OpenBag{b.path, b.structural, nullptr, nullptr}, std::move(specs)});
  }
  bags_.clear();
  orders_.clear();
  blank_keys_.known = false;
  forget_keys(&written_);
  Status first_failure;
  for (auto& [ob, specs] : plans) {
    const std::string fresh = ob.path + ".new";
    std::unique_ptr<io::File> file;
    io::IoStatus io = io::open_file(fresh, io::Access::ReadWrite, io::Share::Exclusive,
                                    io::Disposition::CreateAlways, &file);
    s = from_io(io, ACE_ERR_CREATE, fresh, "cannot create the index file");
    std::unique_ptr<cdx::Bag> bag;
    if (s.ok()) s = from_cdx(cdx::Bag::create(std::move(file), ob.structural, &bag), fresh);
    for (size_t i = 0; s.ok() && i < specs.size(); ++i) s = build_tag(*bag, specs[i]);
    if (s.ok()) s = from_io(bag->store().file().sync(), ACE_ERR_WRITE, fresh, "cannot flush the index file");
    bag.reset();
    // Put in place in one durable step: the old bag or the new one, whole.
    if (s.ok()) s = from_io(io::rename_file(fresh, ob.path), ACE_ERR_WRITE, ob.path, "cannot put the rebuilt index in place");
    if (!s.ok()) {
      io::remove_file(fresh);
      if (first_failure.ok()) first_failure = s;
    }
    Status reopened = open_bag(ob.path, ob.structural);
    if (!reopened.ok() && first_failure.ok()) first_failure = reopened;
  }
  return first_failure;
}

}  // namespace ace::order
