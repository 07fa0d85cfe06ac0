// Opening, creating and closing a table: the header read and checked, the
// memo file and structural bag found by the table's name, a compaction that
// was stopped finished first, and a new table's fields laid out.
#include "table/table.h"

#include <cctype>
#include <chrono>
#include <ctime>
#include <set>
#include <thread>

#include "table/journal.h"
#include "table/table_swap.h"

namespace ace::table {
namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

Status check_fields(const std::string& path, const std::vector<dbf::FieldDesc>& fields) {
  if (fields.empty() || fields.size() > 255)
    return Status::error(ACE_ERR_ARGUMENT, path, "a table needs 1 to 255 fields");
  std::set<std::string> names;
  for (const auto& f : fields) {
    if (f.name.empty() || f.name.size() > 10)
      return Status::error(ACE_ERR_ARGUMENT, path, "field names have 1 to 10 characters");
    if (!names.insert(upper(f.name)).second)
      return Status::error(ACE_ERR_ARGUMENT, path, "field " + f.name + " appears twice");
    const bool sized = f.type == dbf::FieldType::Character || f.type == dbf::FieldType::Numeric ||
                       f.type == dbf::FieldType::Float;
    if ((sized && (f.length == 0 || f.length > 255)) || f.decimals > 15 ||
        ((f.type == dbf::FieldType::Numeric || f.type == dbf::FieldType::Float) &&
         f.decimals > 0 && f.decimals + 2 > f.length))
      return Status::error(ACE_ERR_ARGUMENT, path, "field " + f.name + " has an impossible length");
  }
  return Status::success();
}

}  // namespace

std::string strip_extension(const std::string& path) {
  size_t slash = path.find_last_of("/\\:");
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string companion_path(const std::string& base, const std::string& ext) {
  std::string lo = base + lower(ext), up = base + upper(ext);
  if (io::file_exists(lo)) return lo;
  if (io::file_exists(up)) return up;
  return lo;
}

Table::~Table() {
  write_held_back();
  unlock_all();
  leave_session();
}

namespace {

// The memo file of a table as its header names it (empty when none).
std::string memo_path_of(const std::string& table, const std::string& header_file) {
  std::unique_ptr<io::File> f;
  if (!io::open_file(header_file, io::Access::ReadOnly, io::Share::DenyNone, io::Disposition::OpenExisting, &f).ok())
    return "";
  std::string head(65536, '\0');
  size_t got = 0;
  f->read_at(0, head.data(), head.size(), &got);
  dbf::TableHeader h;
  if (!dbf::parse_header(reinterpret_cast<const uint8_t*>(head.data()), got, got, header_file, &h, false).ok())
    return "";
  const dbf::MemoKind kind = h.memo_kind();
  if (kind == dbf::MemoKind::None) return "";
  const std::string base = strip_extension(table);
  const bool container = lower(table.substr(base.size())) == ".dbc";
  return companion_path(base, kind != dbf::MemoKind::Fpt ? ".dbt" : container ? ".dct" : ".fpt");
}

// A table a compaction moved aside when it was stopped (table_swap.h): put
// back, or the compaction finished, once no live one can be moving it.
Status resume_swap(const std::string& path) {
  SwapPaths p{path, ""};
  if (!io::file_exists(p.table_old())) return Status::success();
  for (int i = 0; i < 20; ++i) {
    if (io::file_exists(path)) return Status::success();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  p.memo = memo_path_of(path, p.table_old());
  if (p.memo.empty()) p.memo = memo_path_of(path, p.table_new());
  std::string done;
  return finish_interrupted_swap(p, &done);
}

}  // namespace

Status Table::open(const std::string& path, const OpenOptions& options, std::unique_ptr<Table>* out) {
  std::unique_ptr<io::File> f;
  const io::Access access = options.read_only ? io::Access::ReadOnly : io::Access::ReadWrite;
  const io::Share share = options.exclusive ? io::Share::Exclusive : io::Share::DenyNone;
  io::IoStatus io = io::open_file(path, access, share, io::Disposition::OpenExisting, &f);
  if (io.code == io::IoStatus::NotFound && io::file_exists(SwapPaths{path, ""}.table_old())) {
    Status s = resume_swap(path);
    if (!s.ok()) return s;
    io = io::open_file(path, access, share, io::Disposition::OpenExisting, &f);
  }
  if (!io.ok()) return from_io(io, ACE_ERR_OPEN, path, "cannot open the table");
  std::unique_ptr<Table> t(new Table(std::move(f), options));
  t->remote_ = t->file_->remote();

  uint8_t first[dbf::kFileHeaderSize];
  size_t got = 0;
  io = t->file_->read_at(0, first, sizeof first, &got);
  if (!io.ok() && io.code != io::IoStatus::ShortRead) return from_io(io, ACE_ERR_READ, path, "cannot read the table header");
  size_t hlen = dbf::header_length_of(first, got);
  std::string head(reinterpret_cast<const char*>(first), got);
  if (hlen > got) {
    head.resize(hlen);
    size_t n = 0;
    io = t->file_->read_at(0, &head[0], hlen, &n);
    if (!io.ok() && io.code != io::IoStatus::ShortRead) return from_io(io, ACE_ERR_READ, path, "cannot read the table header");
    head.resize(n);
  }
  // The size after the count: appenders write a record before counting it, so a
  // file measured now holds at least the records the count we read promises.
  uint64_t size = 0;
  io = t->file_->size(&size);
  if (!io.ok()) return from_io(io, ACE_ERR_READ, path, "cannot size the table");
  // The count is checked once the journal has had its say: a power cut may
  // leave it ahead of the records, which the recovery mends.
  Status s = dbf::parse_header(reinterpret_cast<const uint8_t*>(head.data()), head.size(), size, path,
                               &t->header_, false);
  if (!s.ok()) return s;
  const io::File::View header_view = t->file_->view(dbf::kFileHeaderSize);
  if (header_view.length >= dbf::kFileHeaderSize) t->header_view_ = header_view.data;

  const std::string base = strip_extension(path);
  // A database container keeps its memos and indexes under names of its own.
  const bool container = lower(path.substr(base.size())) == ".dbc";
  dbf::MemoKind kind = t->header_.memo_kind();
  if (kind != dbf::MemoKind::None) {
    std::string mpath = companion_path(base, kind != dbf::MemoKind::Fpt ? ".dbt" : container ? ".dct" : ".fpt");
    s = memo::MemoFile::open(mpath, kind, options.read_only ? io::Access::ReadOnly : io::Access::ReadWrite,
                             options.exclusive ? io::Share::Exclusive : io::Share::DenyNone,
                             !options.exclusive, &t->memo_);
    if (!s.ok()) return s;
  }
  if (!(s = t->check_session_at_open()).ok()) return s;
  if (uint64_t(t->header_.header_length) + uint64_t(t->header_.record_count) * t->header_.record_length > size &&
      !t->snapshot_) {
    io = t->file_->size(&size);
    if (!io.ok()) return from_io(io, ACE_ERR_READ, path, "cannot size the table");
    if (uint64_t(t->header_.header_length) + uint64_t(t->header_.record_count) * t->header_.record_length > size)
      return Status::error(ACE_ERR_CORRUPT, path, "record count exceeds the records in the file");
  }

  // Byte 28 bit 0 means a structural compound index only in the FoxPro family;
  // in dBASE IV tables it marks a production MDX, which this engine does not keep.
  const uint8_t v = t->header_.version;
  const bool fox_family = v != dbf::kDbase4Memo && v != dbf::kDbase4Sql && v != dbf::kDbase4SqlMemo;
  // Called for tables without the mark too: another user may start their
  // structural bag while this one has them open.
  if (fox_family && structural_bag_factory()) {
    std::unique_ptr<IndexMaintainer> m;
    s = structural_bag_factory()(*t, companion_path(base, container ? ".dcx" : ".cdx"), &m);
    if (!s.ok()) return s;
    t->maintainer_ = std::move(m);
  }
  *out = std::move(t);
  return Status::success();
}

Status Table::create(const std::string& path, const std::vector<dbf::FieldDesc>& fields,
                     const CreateOptions& options, const OpenOptions& open_options,
                     std::unique_ptr<Table>* out) {
  Status s = check_fields(path, fields);
  if (!s.ok()) return s;
  const bool dbase3 = options.memo_kind == dbf::MemoKind::Dbt3;
  if (!dbase3 && options.memo_kind != dbf::MemoKind::Fpt)
    return Status::error(ACE_ERR_UNSUPPORTED, path, "new tables take FPT or dBASE III memo files only");
  if (dbase3 && (options.visual_foxpro || options.structural_cdx))
    return Status::error(ACE_ERR_ARGUMENT, path, "dBASE III tables have no Visual FoxPro form or structural bag");
  dbf::TableHeader h;
  h.fields = fields;
  bool memo = false;
  for (auto& f : h.fields) {
    f.name = upper(f.name);
    f.flags = 0;
    switch (f.type) {
      case dbf::FieldType::Memo: case dbf::FieldType::General:
        if (dbase3 && f.type == dbf::FieldType::General)
          return Status::error(ACE_ERR_UNSUPPORTED, path, "general fields need a FoxPro table");
        f.length = options.visual_foxpro ? 4 : 10;
        f.decimals = 0;
        memo = true;
        break;
      case dbf::FieldType::Date: f.length = 8; f.decimals = 0; break;
      case dbf::FieldType::Logical: f.length = 1; f.decimals = 0; break;
      case dbf::FieldType::Character: case dbf::FieldType::Numeric: case dbf::FieldType::Float: break;
      case dbf::FieldType::Integer:
        if (!options.visual_foxpro) return Status::error(ACE_ERR_UNSUPPORTED, path, "integer fields need a Visual FoxPro table");
        f.length = 4; f.decimals = 0; f.flags = dbf::kFieldBinary; break;
      case dbf::FieldType::Double: case dbf::FieldType::Currency: case dbf::FieldType::DateTime:
        if (!options.visual_foxpro) return Status::error(ACE_ERR_UNSUPPORTED, path, "this field type needs a Visual FoxPro table");
        f.length = 8; f.flags = dbf::kFieldBinary;
        if (f.type != dbf::FieldType::Double) f.decimals = 0;
        break;
      default:
        return Status::error(ACE_ERR_UNSUPPORTED, path, "field type not supported for new tables");
    }
  }
  h.version = options.visual_foxpro ? dbf::kVisualFoxPro
              : !memo                 ? dbf::kDbase3
              : dbase3                ? dbf::kDbase3Memo
                                      : dbf::kFoxPro2Memo;
  h.flags = static_cast<uint8_t>((options.structural_cdx ? dbf::kHasStructuralCdx : 0) |
                                 (memo && options.visual_foxpro ? dbf::kHasMemo : 0));
  h.codepage = options.codepage;
  dbf::lay_out(&h);
  std::time_t now = std::time(nullptr);
  std::tm* tm = std::localtime(&now);
  h.year = static_cast<uint8_t>(tm->tm_year);
  h.month = static_cast<uint8_t>(tm->tm_mon + 1);
  h.day = static_cast<uint8_t>(tm->tm_mday);

  {
    std::unique_ptr<io::File> f;
    io::IoStatus io = io::open_file(path, io::Access::ReadWrite, io::Share::Exclusive,
                                    io::Disposition::CreateAlways, &f);
    if (!io.ok()) return from_io(io, ACE_ERR_CREATE, path, "cannot create the table");
    // A journal another table of this name left behind is not this one's.
    if (!(s = remove_journal(path)).ok()) return s;
    std::string bytes = dbf::encode_header(h);
    bytes.push_back(static_cast<char>(dbf::kEndOfFile));
    io = f->write_at(0, bytes.data(), bytes.size());
    if (io.ok()) io = f->sync();
    if (!io.ok()) return from_io(io, ACE_ERR_CREATE, path, "cannot write the table header");
    if (memo) {
      std::unique_ptr<memo::MemoFile> m;
      s = dbase3 ? memo::MemoFile::create_dbt3(companion_path(strip_extension(path), ".dbt"), &m)
                 : memo::MemoFile::create_fpt(companion_path(strip_extension(path), ".fpt"),
                                              options.memo_block_size ? options.memo_block_size : 64, &m);
      if (!s.ok()) return s;
      if (!(s = m->flush()).ok()) return s;
    }
    // The new names, so that a power cut does not take the files away.
    io = io::sync_folder_of(path);
    if (!io.ok()) return from_io(io, ACE_ERR_CREATE, path, "cannot make the new table durable");
  }
  return open(path, open_options, out);
}

}  // namespace ace::table
