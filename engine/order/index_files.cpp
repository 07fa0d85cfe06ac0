// The two kinds of index file a table's orders live in: compound bags (many
// tags) and NTX files (one order each). Both carry a change mark and a
// session mark of this engine's (cdx/page_store.h, ntx/page_store.h), so the
// change, repair and session logic of the order layer runs over either
// through OpenBag's members here; what differs is opening, binding and
// building an NTX file, and its keys as text (ntx/key_text.h).
#include <algorithm>
#include <cctype>

#include "expr/dates.h"
#include "io/memory_file.h"
#include "ntx/key_text.h"
#include "order/record_adapter.h"
#include "order/table_orders.h"
#include "order/tag_spec.h"
#include "table/table.h"

namespace ace::order {

bool is_ntx_path(std::string_view path) {
  if (path.size() < 4) return false;
  return upper(path.substr(path.size() - 4)) == ".NTX";
}

namespace {

// "dir/cust.ntx" -> "CUST": an NTX order is named after its file.
std::string order_name_of(const std::string& path) {
  size_t slash = path.find_last_of("/\\:");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return upper(name.substr(0, name.find('.')));
}

}  // namespace

cdx::Status Order::seek_recno(std::string_view k, uint32_t* recno, bool* found) {
  cdx::Status s;
  if (tag) {
    cdx::Cursor c;
    s = tag->seek(k, &c, found);
    *recno = c.valid ? c.recno : 0;
  } else {
    ntx::Cursor c;
    s = ntx->seek(k, &c, found);
    *recno = c.valid ? c.recno : 0;
  }
  return s;
}

bool TableOrders::OpenBag::marked() const {
  return ntx ? ntx->store().marked() : bag->store().marked();
}

uint32_t TableOrders::OpenBag::session_mark() const {
  return ntx ? ntx->store().session_mark() : bag->store().session_mark();
}

cdx::Status TableOrders::OpenBag::set_session_mark(uint32_t session) {
  return ntx ? ntx->store().set_session_mark(session) : bag->store().set_session_mark(session);
}

cdx::Status TableOrders::OpenBag::begin_change(bool* unfinished) {
  return ntx ? ntx->store().begin_change(unfinished) : bag->store().begin_change(unfinished);
}

cdx::Status TableOrders::OpenBag::end_change() {
  return ntx ? ntx->store().end_change() : bag->store().end_change();
}

void TableOrders::OpenBag::abandon_change() {
  // An NTX file's mark simply stays odd on the disk.
  if (!ntx) bag->store().abandon_change();
}

cdx::Status TableOrders::OpenBag::sync() { return ntx ? ntx->store().sync() : bag->store().sync(); }

io::File& TableOrders::OpenBag::file() { return ntx ? ntx->store().file() : bag->store().file(); }

bool TableOrders::OpenBag::remote() { return ntx ? ntx->store().file().remote() : bag->store().remote(); }

void TableOrders::OpenBag::drop_cache() {
  if (ntx) ntx->store().drop_cache();
  else bag->store().drop_cache();
}

Status TableOrders::open_ntx(const std::string& path, std::unique_ptr<ntx::IndexFile>* out) {
  std::unique_ptr<io::File> file;
  io::IoStatus io = io::open_file(path, table_.read_only() ? io::Access::ReadOnly : io::Access::ReadWrite,
                                  table_.shared() ? io::Share::DenyNone : io::Share::Exclusive,
                                  io::Disposition::OpenExisting, &file);
  if (!io.ok()) return from_io(io, ACE_ERR_OPEN, path, "cannot open the index file");
  cdx::Status s = ntx::IndexFile::open(std::move(file), out);
  if (!s.ok()) return Status::error(ACE_ERR_INDEX, path, s.message);
  return Status::success();
}

Status TableOrders::bind_ntx(OpenBag& b) {
  ntx::IndexFile* f = b.active_ntx();
  Order o;
  o.ntx = f;
  o.ntx_name = order_name_of(b.path);
  o.ntx_format = Order::NtxFormat{f->key_size(), f->header().decimals};
  TableSchema schema(table_, alias_);
  const expr::EvalSettings& es = eval_settings();
  expr::CompileResult key = expr::compile(f->key_expr(), schema, es);
  expr::Error err;
  o.unreproducible = true;
  if (!key) {
    o.problem = "key \"" + f->key_expr() + "\": " + key.error.message;
    o.unreproducible = key.error.kind != expr::ErrorKind::Syntax;
  } else if (!key.program->key_spec(&o.spec, &err)) {
    o.problem = "key \"" + f->key_expr() + "\": " + err.message;
  } else {
    expr::CompileResult cond;
    if (!f->for_expr().empty()) cond = expr::compile(f->for_expr(), schema, es);
    if (!f->for_expr().empty() && !cond) {
      o.problem = "FOR \"" + f->for_expr() + "\": " + cond.error.message;
      o.unreproducible = cond.error.kind != expr::ErrorKind::Syntax;
    } else {
      accept_programs(o, std::move(key), std::move(cond));
    }
  }
  orders_.push_back(std::move(o));
  return Status::success();
}

Status TableOrders::ntx_key_of(Order& o, const RecordAdapter& ctx, const expr::EvalSettings& es,
                               std::string* key) {
  expr::EvalResult r = o.key->evaluate(ctx, es);
  const Order::NtxFormat& f = *o.ntx_format;
  bool ok = r.ok();
  if (ok) {
    switch (r.value.type) {
      case expr::Value::Type::Character:
        *key = ntx::character_key(r.value.str, f.size);
        break;
      case expr::Value::Type::Numeric:
        ok = ntx::numeric_key(r.value.num, f.size, f.decimals, key);
        break;
      case expr::Value::Type::Date: {
        const expr::Ymd d = r.value.julian ? expr::ymd_from_julian(r.value.julian) : expr::Ymd{};
        *key = ntx::date_key(d.year, d.month, d.day);
        break;
      }
      case expr::Value::Type::Logical:
        *key = ntx::logical_key(r.value.log);
        break;
      default:
        ok = false;
    }
  }
  if (!ok)
    return Status::error(ACE_ERR_INDEX_UNMAINTAINABLE, o.ntx ? o.path() : table_.path(),
                         "key of order " + o.name() + ": " +
                             (r.ok() ? "no key of the file's size and type" : r.error.message));
  return Status::success();
}

// A new NTX file is built under another name and renamed over its own: the
// name holds either the old file or the new one whole, so a writer killed
// half-way leaves nothing to repair.
Status TableOrders::build_ntx(const std::string& path, const OrderSpec& spec) {
  Order bound;
  Status s = compile_spec(spec, &bound, path);
  if (!s.ok()) return s;
  if (bound.layout.null_byte)
    return Status::error(ACE_ERR_KEY_TYPE, path, "key expression: NTX keys cannot hold null values");
  Order::NtxFormat f{bound.spec.length, 0};
  if (bound.spec.type == expr::KeyType::Numeric || bound.spec.type == expr::KeyType::Integer) {
    // Numbers are kept as text of their display width and decimals, which the
    // blank record's value shows (a field's own).
    RecordAdapter blank(table_, alias_, 0, table_.blank_record());
    expr::EvalResult r = bound.key->evaluate(blank, eval_settings());
    f.size = bound.key->result_width() > 0 ? bound.key->result_width() : 10;
    if (r.ok() && r.value.width > 0) f.size = r.value.width;
    f.decimals = r.ok() ? r.value.decimals : 0;
  } else if (bound.spec.type == expr::KeyType::Date) {
    f.size = 8;
  } else if (bound.spec.type == expr::KeyType::Logical) {
    f.size = 1;
  }
  if (f.size < 1 || f.size > ntx::kMaxKeyLength)
    return Status::error(ACE_ERR_KEY_TYPE, path, "key expression: the key is longer than an NTX file holds");
  bound.ntx_format = f;
  bound.ntx_name = order_name_of(path);
  cdx::KeySet keys;
  if (!(s = gather_keys(bound, path, &keys)).ok()) return s;
  const std::string fresh = path + ".new";
  std::unique_ptr<io::File> file;
  io::IoStatus io = io::open_file(fresh, io::Access::ReadWrite, io::Share::Exclusive, io::Disposition::CreateAlways,
                                  &file);
  if (!io.ok()) return from_io(io, ACE_ERR_CREATE, fresh, "cannot create the index file");
  std::unique_ptr<ntx::IndexFile> built;
  ntx::IndexSpec is{spec.key_expr, spec.for_expr, f.size, f.decimals, spec.unique, spec.descending};
  cdx::Status cs = ntx::IndexFile::create(std::move(file), is, keys, &built);
  if (cs.ok()) cs = built->store().sync();
  built.reset();
  s = cs.ok() ? Status::success() : Status::error(ACE_ERR_INDEX, path, cs.message);
  if (s.ok()) s = from_io(io::rename_file(fresh, path), ACE_ERR_WRITE, path, "cannot put the index file in place");
  if (s.ok()) s = from_io(io::sync_folder_of(path), ACE_ERR_CREATE, path, "cannot make the index file durable");
  if (!s.ok()) io::remove_file(fresh);
  return s;
}

}  // namespace ace::order
