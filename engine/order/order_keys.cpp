// The keys records have in an order: one record's key and FOR result, and
// the keys of every counted record for a tag built at once; under the
// program's date settings as they are now.
#include "order/table_orders.h"

#include <algorithm>

#include "engine_settings.h"
#include "order/record_adapter.h"
#include "table/table.h"

namespace ace::order {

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
    return Status::error(ACE_ERR_INDEX_UNMAINTAINABLE, o.path(),
                         "tag " + o.name() + " cannot be evaluated (" + o.problem + ")");
  *included = true;
  if (o.condition) {
    expr::EvalResult r = o.condition->evaluate(ctx, es);
    if (!r.ok() || r.value.type != expr::Value::Type::Logical)
      return Status::error(ACE_ERR_INDEX_UNMAINTAINABLE, o.path(),
                           "FOR condition of tag " + o.name() + " gives no logical value");
    *included = r.value.log;
  }
  if (o.ntx_format) return ntx_key_of(o, ctx, es, key);
  expr::Error err;
  if (!o.key->evaluate_key(ctx, es, key, &err))
    return Status::error(ACE_ERR_INDEX_UNMAINTAINABLE, o.path(),
                         "key of tag " + o.name() + ": " + err.message);
  o.layout.apply(table_.header(), ctx.bytes(), key);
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
    if (bound.ntx_format) {
      // An NTX order's keys are text made from the value (index_files.cpp).
      if (Status ks = ntx_key_of(bound, ctx, es, &k); !ks.ok()) return ks;
    } else {
      if (!bound.key->evaluate_key(ctx, es, &k, &err))
        return Status::error(ACE_ERR_KEY_TYPE, bag_path, "key expression: " + err.message);
      bound.layout.apply(h, bytes, &k);
    }
    keys->bytes += k;
    keys->recnos.push_back(r);
  }
  return Status::success();
}

}  // namespace ace::order
