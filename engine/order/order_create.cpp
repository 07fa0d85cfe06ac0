// Creating orders: a tag built from every record into the structural bag or
// another (the bag created when missing), and the bags rebuilt afresh from
// their own tag definitions (reindex).
#include "order/table_orders.h"

#include <algorithm>
#include <cctype>

#include "order/file_lock.h"
#include "order/record_adapter.h"
#include "order/tag_spec.h"
#include "table/table.h"

namespace ace::order {

namespace {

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
  OpenBag b{path, structural, nullptr, nullptr, nullptr, nullptr};
  cdx::Status cs = cdx::Bag::create(std::move(file), structural, &b.bag);
  if (cs.ok()) cs = b.bag->store().sync();
  if (cs.ok()) {
    b.bag->store().set_validating(table_.shared());
    b.bag->store().set_grow_ahead(!table_.shared());
  }
  if (!cs.ok()) return Status::error(ACE_ERR_INDEX, path, cs.message);
  // The new file's name survives a power cut before anything relies on it.
  io = io::sync_folder_of(path);
  if (!io.ok()) return from_io(io, ACE_ERR_CREATE, path, "cannot make the index file durable");
  bags_.push_back(std::move(b));
  return Status::success();
}

void TableOrders::close_bag(const std::string& path) {
  bags_.erase(std::remove_if(bags_.begin(), bags_.end(), [&](const OpenBag& b) { return b.path == path; }),
              bags_.end());
  rebind_all();
}

// An NTX file is one order, named after the file: it is built whole beside
// its name and put in place (build_ntx), under the file lock like a tag.
Status TableOrders::create_ntx_order(const std::string& path, const OrderSpec& spec, size_t* order_number) {
  if (!unreadable_.ok()) return check_writable();
  Order probe;
  Status s = compile_spec(spec, &probe, table_.path());
  if (!s.ok()) return s;
  if (!(s = table_.join_session()).ok()) return s;
  FileLock whole(table_);
  if (!(s = whole.acquire()).ok()) return s;
  close_bag(path);
  if (!(s = build_ntx(path, spec)).ok()) return s;
  if (!(s = open_bag(path, false)).ok()) return s;
  *order_number = 0;
  for (size_t i = 0; i < orders_.size(); ++i)
    if (orders_[i].ntx && orders_[i].path() == path) *order_number = i + 1;
  return Status::success();
}

Status TableOrders::create_order(const std::string& bag_path, const OrderSpec& spec, size_t* order_number) {
  if (table_.read_only()) return Status::error(ACE_ERR_READONLY, table_.path(), "table is open read-only");
  if (is_ntx_path(bag_path)) return create_ntx_order(bag_path, spec, order_number);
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
    if (b.ntx) {
      const ntx::IndexFile& f = *b.ntx;
      specs.push_back({"", f.key_expr(), f.for_expr(), f.unique(), f.descending()});
    } else {
      for (auto& t : b.bag->tags())
        specs.push_back({t->name(), t->key_expr(), t->for_expr(), t->unique(), t->descending(), true,
                         t->header().nullable()});
    }
    plans.push_back({OpenBag{b.path, b.structural, nullptr, nullptr, nullptr, nullptr}, std::move(specs)});
  }
  bags_.clear();
  orders_.clear();
  blank_keys_.known = false;
  forget_keys(&written_);
  Status first_failure;
  for (auto& [ob, specs] : plans) {
    if (is_ntx_path(ob.path)) {
      s = build_ntx(ob.path, specs.front());
      if (!s.ok() && first_failure.ok()) first_failure = s;
      if (Status reopened = open_bag(ob.path, false); !reopened.ok() && first_failure.ok()) first_failure = reopened;
      continue;
    }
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
