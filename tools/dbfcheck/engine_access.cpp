/*
 * Wraps the table engine for the tool: opening tables and companion files, reading a table header
 * without trusting its record count, compiling and evaluating tag keys, taking the header lock and
 * rebuilding a structural bag. rebuild_bag drives the rest. For each tag, tag_keys compiles a
 * TagKeys and evaluates it over every record, or falls back to copy_keys from the old bag. The new
 * bag is written to a temporary file, synced, then renamed over the old one. Outcomes from io and
 * cdx are turned into ace::Status carrying the file they concern.
 */
#include "engine_access.h"

#include <cctype>
#include <chrono>
#include <limits>
#include <thread>

#include "dbf/lock_offsets.h"
#include "engine_settings.h"
#include "hidden_records.h"
#include "io/file.h"
#include "memo/memo_format.h"
#include "messages.h"
#include "progress.h"
#include "order/record_adapter.h"
#include "table/index_maintainer.h"

namespace dbfcheck {

namespace dbf = ace::dbf;
namespace cdx = ace::cdx;
namespace expr = ace::expr;
namespace io = ace::io;

namespace {

// Each byte goes through unsigned char before tolower or toupper, since passing those functions a
// negative char is undefined.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A database container keeps its memos and its bag under names of its own.
bool is_container(const std::string& path) {
  // The extension is whatever strip_extension removed, compared case-insensitively, so "DATA.DBC"
  // counts as a container.
  const std::string base = ace::table::strip_extension(path);
  return lower(path.substr(base.size())) == ".dbc";
}

// The alias is the base name upper-cased, with the directory dropped at the last '/', '\\' or ':',
// so a drive prefix with no slash is cut off too.
std::string alias_of(const std::string& path) {
  std::string base = ace::table::strip_extension(path);
  size_t slash = base.find_last_of("/\\:");
  return upper(slash == std::string::npos ? base : base.substr(slash + 1));
}

// The position shown is the error's offset within the expression text.
Status expr_error(const std::string& file, const std::string& text, const expr::Error& e) {
  return Status::error(ACE_ERR_INDEX, file,
                       "expression \"" + shown(text) + "\": " + shown(e.message) + " (at " + std::to_string(e.position) + ")");
}

}  // namespace

// Registering nullptr leaves the engine with no structural bag factory for the tables opened
// afterwards.
void detach_index_upkeep() { ace::table::register_structural_bag_factory(nullptr); }

Status open_table(const std::string& path, bool exclusive, bool read_only, std::unique_ptr<Table>* out) {
  ace::table::OpenOptions o;
  o.exclusive = exclusive;
  o.read_only = read_only;
  return Table::open(path, o, out);
}

Status read_header_facts(const std::string& path, HeaderFacts* out) {
  std::unique_ptr<io::File> f;
  // Read-only and DenyNone, so the facts can be read while another program has the table open.
  io::IoStatus s = io::open_file(path, io::Access::ReadOnly, io::Share::DenyNone, io::Disposition::OpenExisting, &f);
  if (!s.ok()) return ace::from_io(s, ACE_ERR_OPEN, path, "cannot open the table");
  s = f->size(&out->file_size);
  if (!s.ok()) return ace::from_io(s, ACE_ERR_READ, path, "cannot size the table");
  uint8_t first[dbf::kFileHeaderSize];
  size_t got = 0;
  s = f->read_at(0, first, sizeof first, &got);
  // A short read is let through here; the byte count checked next decides instead.
  if (!s.ok() && s.code != io::IoStatus::ShortRead) return ace::from_io(s, ACE_ERR_READ, path, "cannot read the header");
  if (got < sizeof first) return Status::error(ACE_ERR_CORRUPT, path, "file is too short to be a table");
  // header_length_of takes the full header length from the fixed first part, and the second read
  // takes that many bytes from offset 0.
  std::string head(dbf::header_length_of(first, got), '\0');
  size_t n = 0;
  s = f->read_at(0, &head[0], head.size(), &n);
  if (!s.ok() && s.code != io::IoStatus::ShortRead) return ace::from_io(s, ACE_ERR_READ, path, "cannot read the header");
  // Trimmed to the bytes actually read, so a truncated file gives parse_header only real data.
  head.resize(n);
  // The size check is done by the caller, which wants the header either way.
  Status st = dbf::parse_header(reinterpret_cast<const uint8_t*>(head.data()), head.size(),
                                std::numeric_limits<uint64_t>::max(), path, &out->header);
  if (!st.ok()) return st;
  const dbf::TableHeader& h = out->header;
  // The end the header claims for its records, in 64 bits so count times length cannot overflow: a
  // 296-byte header and 10 records of 50 bytes give 796.
  const uint64_t counted = uint64_t(h.header_length) + uint64_t(h.record_count) * h.record_length;
  uint64_t data_end = out->file_size;
  // Only a file longer than the counted end is searched for trailing zeros; otherwise the data end
  // is the file size.
  if (data_end > counted) {
    if (!(st = end_without_zeros(*f, counted, out->file_size, &data_end)).ok()) return st;
    out->zeros_at_end = out->file_size - data_end;
  }
  // Zero when the file ends inside the header.
  const uint64_t body = data_end > h.header_length ? data_end - h.header_length : 0;
  // With a record length of zero no record fits and every body byte is stray; a 1001-byte body of
  // 50-byte records gives 20 records and 1 stray byte.
  out->records_in_file = h.record_length ? body / h.record_length : 0;
  out->stray_bytes = h.record_length ? body % h.record_length : body;
  // The end-of-file mark many writers leave is no stray byte.
  if (out->records_in_file == h.record_count && out->stray_bytes == 1) {
    uint8_t last = 0;
    // The stray byte is cleared only when the read succeeds and finds the end-of-file mark; a
    // failed read leaves it counted.
    if (f->read_at(data_end - 1, &last, 1).ok() && last == dbf::kEndOfFile) {
      out->stray_bytes = 0;
      out->end_mark = true;
    }
  }
  return Status::success();
}

// Unlike read_header_facts, this passes the real file size, so parse_header checks that every
// counted record fits.
Status read_header_of(io::File& f, dbf::TableHeader* h) {
  uint64_t size = 0;
  io::IoStatus s = f.size(&size);
  if (!s.ok()) return ace::from_io(s, ACE_ERR_READ, f.path(), "cannot size the table");
  uint8_t first[dbf::kFileHeaderSize];
  size_t got = 0;
  s = f.read_at(0, first, sizeof first, &got);
  if (!s.ok() && s.code != io::IoStatus::ShortRead) return ace::from_io(s, ACE_ERR_READ, f.path(), "cannot read the header");
  if (got < sizeof first) return Status::error(ACE_ERR_CORRUPT, f.path(), "file is too short to be a table");
  std::string head(dbf::header_length_of(first, got), '\0');
  s = f.read_at(0, &head[0], head.size(), &got);
  if (!s.ok() && s.code != io::IoStatus::ShortRead) return ace::from_io(s, ACE_ERR_READ, f.path(), "cannot read the header");
  head.resize(got);
  return dbf::parse_header(reinterpret_cast<const uint8_t*>(head.data()), head.size(), size, f.path(), h);
}

std::string memo_path(const std::string& table_path, const dbf::TableHeader& h) {
  const dbf::MemoKind kind = h.memo_kind();
  if (kind == dbf::MemoKind::None) return "";
  const std::string base = ace::table::strip_extension(table_path);
  return ace::table::companion_path(
      base, kind != dbf::MemoKind::Fpt ? ".dbt" : is_container(table_path) ? ".dct" : ".fpt");
}

// Container tables get .dcx, every other table .cdx.
std::string bag_path(const std::string& table_path) {
  return ace::table::companion_path(ace::table::strip_extension(table_path),
                                    is_container(table_path) ? ".dcx" : ".cdx");
}

bool file_exists(const std::string& path) { return io::file_exists(path); }

// Only the fixed memo header is read; a short file still reaches parse_memo_header with the bytes
// read, and it judges whether they are enough.
Status read_memo_facts(const std::string& path, dbf::MemoKind kind, MemoFacts* out) {
  std::unique_ptr<io::File> f;
  io::IoStatus s = io::open_file(path, io::Access::ReadOnly, io::Share::DenyNone, io::Disposition::OpenExisting, &f);
  if (!s.ok()) return ace::from_io(s, ACE_ERR_OPEN, path, "cannot open the memo file");
  s = f->size(&out->file_size);
  if (!s.ok()) return ace::from_io(s, ACE_ERR_READ, path, "cannot size the memo file");
  uint8_t head[ace::memo::kMemoHeaderSize];
  size_t got = 0;
  s = f->read_at(0, head, sizeof head, &got);
  if (!s.ok() && s.code != io::IoStatus::ShortRead) return ace::from_io(s, ACE_ERR_READ, path, "cannot read the memo header");
  ace::memo::MemoHeader mh;
  Status st = ace::memo::parse_memo_header(head, got, kind, path, &mh);
  if (!st.ok()) return st;
  out->block_size = mh.block_size;
  out->next_free = mh.next_free;
  return Status::success();
}

Status from_cdx(const cdx::Status& s, const std::string& file) {
  if (s.ok()) return Status::success();
  // Index messages start with their file's name, which the status carries.
  std::string text = s.message;
  // The leading "file: " is cut only when it names exactly this file, so the report does not show
  // the name twice.
  if (text.compare(0, file.size() + 2, file + ": ") == 0) text.erase(0, file.size() + 2);
  // An I/O failure maps to a read error, every other cdx failure to an index error.
  return Status::error(s.code == cdx::Status::IoError ? ACE_ERR_READ : ACE_ERR_INDEX, file, text);
}

Status open_bag(const std::string& path, std::unique_ptr<cdx::Bag>* out) {
  std::unique_ptr<io::File> f;
  io::IoStatus s = io::open_file(path, io::Access::ReadOnly, io::Share::DenyNone, io::Disposition::OpenExisting, &f);
  if (!s.ok()) return ace::from_io(s, ACE_ERR_OPEN, path, "cannot open the index");
  // The opened handle is moved into the bag.
  return from_cdx(cdx::Bag::open(std::move(f), out), path);
}

// Key and FOR expressions are compiled with separate field recorders, so key_layout learns which
// fields each one uses.
Status TagKeys::compile(const Table& table, const std::string& key_expr, const std::string& for_expr,
                        bool null_byte, std::unique_ptr<TagKeys>* out) {
  std::unique_ptr<TagKeys> k(new TagKeys());
  k->alias_ = alias_of(table.path());
  // The program's date settings, so keys come out as the program computes them.
  k->settings_.date_format = ace::settings().date_format;
  k->settings_.epoch = ace::settings().epoch;
  ace::order::TableSchema schema(table, k->alias_);
  ace::order::FieldRecorder key_fields(schema), for_fields(schema);
  // Text that does not parse is damage; a name the engine does not know may be
  // the owner's.
  auto unknown = [&](const std::string& text, const expr::Error& e) {
    if (e.kind == expr::ErrorKind::Syntax) return expr_error(table.path(), text, e);
    k->unreproducible_ = "\"" + shown(text) + "\": " + shown(e.message);
    *out = std::move(k);
    return Status::success();
  };
  expr::CompileResult r = expr::compile(key_expr, key_fields, k->settings_);
  if (!r) return unknown(key_expr, r.error);
  expr::Error err;
  // A key that compiles but has no key spec is treated as damage, not as unreproducible.
  if (!r.program->key_spec(&k->spec_, &err)) return expr_error(table.path(), key_expr, err);
  k->key_.emplace(std::move(*r.program));
  if (!for_expr.empty()) {
    expr::CompileResult fr = expr::compile(for_expr, for_fields, k->settings_);
    if (!fr) return unknown(for_expr, fr.error);
    // The FOR expression must yield a logical value to say whether a record belongs.
    if (fr.program->result_type() != expr::Value::Type::Logical)
      return Status::error(ACE_ERR_INDEX, table.path(), "FOR condition \"" + shown(for_expr) + "\" is not logical");
    k->for_.emplace(std::move(*fr.program));
  }
  k->layout_ = ace::order::key_layout(table.header(), key_expr, key_fields.used(), for_expr, for_fields.used(),
                                      null_byte);
  // The layout may mark the keys unreproducible even when both expressions compiled.
  k->unreproducible_ = k->layout_.unreproducible;
  *out = std::move(k);
  return Status::success();
}

// Logical keys ('T'/'F') are padded like text.
cdx::KeyKind TagKeys::kind() const {
  // Every key type other than character and logical is stored as binary.
  return spec_.type == expr::KeyType::Character || spec_.type == expr::KeyType::Logical ? cdx::KeyKind::Character
                                                                                       : cdx::KeyKind::Binary;
}

// *in starts true, so without a FOR expression every record belongs; a FOR result that is not
// logical counts as false.
Status TagKeys::evaluate(const Table& table, uint32_t recno, const std::string& rec, std::string* key, bool* in) {
  ace::order::RecordAdapter ctx(table, alias_, recno, rec);
  expr::Error err;
  *in = true;
  if (for_) {
    expr::Value v;
    if (!for_->evaluate_into(ctx, settings_, &v, &err)) return expr_error(table.path(), for_->text(), err);
    *in = v.type == expr::Value::Type::Logical && v.log;
  }
  if (!key_->evaluate_key(ctx, settings_, key, &err)) return expr_error(table.path(), key_->text(), err);
  // layout_.apply reshapes the evaluated key using the header and the record bytes, so it takes
  // the form the tag stores.
  layout_.apply(table.header(), rec, key);
  return Status::success();
}

// Locks one byte at kHeaderLockOffset. Only a lock conflict is retried, every 50 ms, until attempt
// 100, which makes 100 waits or about five seconds. Any other error fails at once.
Status lock_header(Table& table) {
  // Appenders hold the lock for one write each; a few seconds covers a busy table.
  for (int attempt = 0;; ++attempt) {
    io::IoStatus s = table.file().lock(ace::table::kHeaderLockOffset, 1);
    if (s.ok()) return Status::success();
    if (s.code != io::IoStatus::LockConflict || attempt == 100)
      return Status::error(ACE_ERR_APPEND_LOCK, table.path(), "the table's header lock stays taken by another program", s.os_code);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Releases the single byte lock_header took; the outcome is not checked.
void unlock_header(Table& table) { table.file().unlock(ace::table::kHeaderLockOffset, 1); }

// One definition per tag in the bag's order, with the raw option bits kept so carry_options can
// restore those a build does not set.
std::vector<TagDefinition> tag_definitions(const cdx::Bag& bag) {
  std::vector<TagDefinition> out;
  for (const auto& tag : bag.tags()) {
    TagDefinition d;
    d.spec.name = tag->name();
    d.spec.key_expr = tag->key_expr();
    d.spec.for_expr = tag->for_expr();
    d.spec.unique = tag->unique();
    d.spec.descending = tag->descending();
    d.options = tag->header().options;
    out.push_back(d);
  }
  return out;
}

namespace {

// Option bits a build decides for itself; any other bit of the old header (a
// candidate key's mark) is carried over to the rebuilt tag.
constexpr uint8_t kBuiltOptions = cdx::kOptUnique | cdx::kOptFor | cdx::kOptCompact | cdx::kOptCompound | cdx::kOptStructural;

Status carry_options(cdx::Bag& bag, cdx::Tag& tag, uint8_t old_options, const std::string& file) {
  // Only bits outside kBuiltOptions are carried. If the rebuilt header already has all of them,
  // nothing is written.
  const uint8_t extra = static_cast<uint8_t>(old_options & ~kBuiltOptions);
  if ((tag.header().options & extra) == extra) return Status::success();
  cdx::TagHeader h = tag.header();
  h.options = static_cast<uint8_t>(h.options | extra);
  uint8_t bytes[cdx::kTagHeaderSize] = {};
  if (!cdx::encode_tag_header(h, bytes)) return Status::error(ACE_ERR_INDEX, file, "tag header of " + shown(tag.name()) + " does not fit");
  // Otherwise the tag header is encoded again with those bits and written back over the old one at
  // its offset in the new bag.
  return from_cdx(bag.store().write(tag.header_offset(), bytes, sizeof bytes), file);
}

// The keys of the old bag's tag `name`, in its order, for a rebuild that cannot
// compute them: the tag must be sound and its key kind known (the trailing
// bytes its pages leave out are blanks or zeros by kind).
Status copy_keys(const std::string& path, const std::string& name, const TagKeys& tk, cdx::TagSpec* spec,
                 cdx::KeySet* keys) {
  // Without a compiled key expression the filler is unknown, so the stored keys cannot be padded
  // back and the tag fails.
  if (!tk.kind_known())
    return Status::error(ACE_ERR_INDEX, path, "tag " + shown(name) + ": its keys can neither be computed (" +
                                                  tk.unreproducible() + ") nor carried over");
  std::unique_ptr<cdx::Bag> old;
  Status st = open_bag(path, &old);
  if (!st.ok()) return st;
  cdx::Tag* tag = old->find(name);
  if (!tag) return Status::error(ACE_ERR_INDEX, path, "no tag " + shown(name));
  // The kind is set before verify, so the tag is checked with the kind the expression gives, and a
  // damaged tag is refused before any key is copied.
  tag->set_kind(tk.kind());
  if (!(st = from_cdx(tag->verify(), path)).ok()) return st;
  spec->key_len = tag->key_len();
  spec->kind = tk.kind();
  spec->nullable = tag->header().nullable();
  // Stored ascending whatever the tag's order; the build sorts them again.
  cdx::Cursor c;
  cdx::Status cs;
  for (cs = tag->first(&c); cs.ok() && c.valid; cs = tag->next(&c)) {
    std::string k = c.key;
    // Each key is stretched to the full key length with the tag's filler, restoring the trailing
    // bytes the pages leave out.
    k.resize(static_cast<size_t>(tag->key_len()), tag->filler());
    keys->bytes += k;
    keys->recnos.push_back(c.recno);
  }
  return from_cdx(cs, path);
}

// The keys of one tag: computed from the records, or carried over from the old
// bag where the engine cannot compute them. *broken says so when neither can
// be had; a record that cannot be read fails it all.
Status tag_keys(Table& table, uint32_t count, const std::string& path, const TagDefinition& def, cdx::TagSpec* built,
                cdx::KeySet* keys, bool* broken) {
  *broken = true;
  std::unique_ptr<TagKeys> tk;
  Status st = TagKeys::compile(table, built->key_expr, built->for_expr, (def.options & cdx::kOptNullable) != 0, &tk);
  if (!st.ok()) return st;
  // On this path, copy_keys fills key_len, kind and nullable from the old tag instead of from the
  // expression.
  if (!tk->unreproducible().empty()) return copy_keys(path, built->name, *tk, built, keys);
  built->key_len = tk->key_len();
  built->kind = tk->kind();
  built->nullable = tk->null_byte();
  std::string rec, key;
  Progress progress("reindex: tag " + shown(built->name), count);
  // Record numbers run from 1 to the count; a record the FOR condition leaves out gets no key.
  for (uint32_t r = 1; r <= count; ++r) {
    progress.at(r);
    *broken = false;
    st = table.read_record(r, &rec);
    if (!st.ok()) return st;
    *broken = true;
    bool in = false;
    st = tk->evaluate(table, r, rec, &key, &in);
    if (!st.ok()) return st;
    if (!in) continue;
    keys->bytes += key;
    keys->recnos.push_back(r);
  }
  return Status::success();
}

}  // namespace

// tags is taken by value so its definitions can be moved into *kept.
Status rebuild_bag(Table& table, const std::string& path, std::vector<TagDefinition> tags, bool drop_broken,
                   std::vector<TagDefinition>* kept, std::vector<Status>* dropped) {
  uint32_t count = 0;
  Status st = table.record_count(&count);
  if (!st.ok()) return st;

  // Keys first, so a tag whose expression fails leaves the old bag untouched.
  std::vector<cdx::TagSpec> built;
  std::vector<cdx::KeySet> keys;
  kept->clear();
  for (auto& t : tags) {
    cdx::TagSpec spec = t.spec;
    cdx::KeySet k;
    bool broken = false;
    st = tag_keys(table, count, path, t, &spec, &k, &broken);
    if (!st.ok()) {
      // A failure stops the rebuild unless the tag is broken and drop_broken allows leaving it
      // out; *dropped then gets the reason, prefixed with the tag's name.
      if (!broken || !drop_broken) return st;
      dropped->push_back(Status::error(st.code, path, "tag " + shown(t.spec.name) + ": " + reason(st)));
      continue;
    }
    built.push_back(std::move(spec));
    keys.push_back(std::move(k));
    // built, keys and kept grow together, so index t names the same tag in all three, as the
    // writing loop relies on.
    kept->push_back(std::move(t));
  }

  // The new bag is written beside the old one, under its path plus ".new".
  const std::string temp = path + ".new";
  {
    std::unique_ptr<io::File> f;
    // CreateAlways replaces any file already at that name.
    io::IoStatus s = io::open_file(temp, io::Access::ReadWrite, io::Share::Exclusive, io::Disposition::CreateAlways, &f);
    if (!s.ok()) return ace::from_io(s, ACE_ERR_CREATE, temp, "cannot create the new index");
    std::unique_ptr<cdx::Bag> bag;
    st = from_cdx(cdx::Bag::create(std::move(f), true, &bag), temp);
    for (size_t t = 0; st.ok() && t < built.size(); ++t) {
      cdx::Tag* tag = nullptr;
      st = from_cdx(bag->create_tag(built[t], keys[t], &tag), temp);
      if (st.ok()) st = carry_options(*bag, *tag, (*kept)[t].options, temp);
    }
    if (st.ok()) {
      // A failed sync counts as a write error, and the new bag is discarded.
      io::IoStatus fs = bag->store().file().sync();
      if (!fs.ok()) st = ace::from_io(fs, ACE_ERR_WRITE, temp, "cannot write the new index");
    }
    if (!st.ok()) {
      // The bag is closed first, so its handle is released before the file is removed.
      bag.reset();
      io::remove_file(temp);
      return st;
    }
  }

  // The new bag is complete and on the disk: it takes the old one's name in one
  // step, so a stop at any moment leaves the old bag or the new one, whole.
  io::IoStatus s = io::rename_file(temp, path);
  // After a failed rename the temporary bag stays in place, and the message names it.
  if (!s.ok())
    return ace::from_io(s, ACE_ERR_WRITE, path,
                        ("cannot put the new index in place (it is kept as " + temp + ")").c_str());
  return Status::success();
}

}  // namespace dbfcheck
