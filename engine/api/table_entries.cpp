// The C interface entries over tables: handles to cursors, status codes out.
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ace32.h"
#include "api/cursor_registry.h"
#include "api/field_list.h"
#include "dbf/record.h"
#include "order/order_layer.h"

using ace::Status;
using ace::api::Cursor;
using ace::api::remember;

namespace {

// Every entry whose handle finds no cursor returns this error, with no file named.
Status bad_handle() { return Status::error(ACE_ERR_HANDLE, "", "handle names no open table"); }
Status bad_argument(const char* what) { return Status::error(ACE_ERR_ARGUMENT, "", what); }

// Field `n` (1-based) among the fields a user sees.
const ace::dbf::FieldDesc* field_of(const Cursor& c, uint16_t n) {
  // Numbering starts at 1, so 0 names no field. System fields are passed over and do not count:
  // with fields A, a system field and B, number 2 is B. A number past the last user field returns
  // null, which with_field turns into an argument error.
  if (n == 0) return nullptr;
  uint16_t seen = 0;
  for (const auto& f : c.table().header().fields) {
    if (f.is_system()) continue;
    if (++seen == n) return &f;
  }
  return nullptr;
}

// Copies text to a caller's buffer; *length: size in, text length out.
uint32_t copy_out(const std::string& text, char* buffer, uint32_t* length, bool cut) {
  // With cut off, the text and its NUL must fit, so text exactly as long as the room is refused
  // and *length becomes the size needed: "ABC" into 3 bytes gives an error and 4. With cut on,
  // "ABCDE" into 3 bytes gives "AB", a NUL and a length of 2.
  if (!length) return remember(bad_argument("length pointer is null"));
  uint32_t room = *length;
  uint32_t n = static_cast<uint32_t>(text.size());
  if (n > room || (n == room && !cut)) {
    if (!cut) {
      *length = n + 1;
      return remember(Status::error(ACE_ERR_BUFFER_SMALL, "", "buffer too small"));
    }
    n = room ? room - 1 : 0;
  }
  if (buffer && room) {
    std::memcpy(buffer, text.data(), n);
    // The terminator is written only when the room is larger than the copied text; with cut on and
    // text exactly as long as the room, all of it is copied with no NUL.
    if (n < room) buffer[n] = '\0';
  }
  *length = n;
  return ACE_OK;
}

// The common prologue of the field entries: cursor and field, or an error. The
// cursor's own record may stay in memory; another cursor's is written first.
template <typename Fn>
uint32_t with_field(ACE_HANDLE h, uint16_t field, Fn fn) {
  // The field is looked up only after pending records are written, and reads through the cursor
  // see its own buffered record, so a read right after a write on the same handle returns the new
  // value.
  Cursor* c = ace::api::find_cursor(h);
  if (!c) return remember(bad_handle());
  if (Status s = ace::api::commit_pending(c); !s.ok()) return remember(s);
  const ace::dbf::FieldDesc* f = field_of(*c, field);
  if (!f) return remember(Status::error(ACE_ERR_ARGUMENT, c->table().path(), "no field of that number"));
  return fn(*c, *f);
}

// Every other entry on a handle starts with no record held in memory anywhere.
template <typename Fn>
uint32_t with_cursor(ACE_HANDLE h, Fn fn) {
  Cursor* c = ace::api::find_cursor(h);
  // When a held record cannot be written, the entry stops here and fn never runs, so no move or
  // lock happens while a change is left unwritten.
  if (!c) return remember(bad_handle());
  if (Status s = ace::api::commit_pending(); !s.ok()) return remember(s);
  return fn(*c);
}

// Puts a changed copy of the current record in the cursor's buffer; `change`
// answers an error number.
template <typename Change>
uint32_t update(Cursor& c, const ace::dbf::FieldDesc& f, Change change) {
  // The blank record at end of file is not a record that can be changed, so field writes are
  // refused there before any copy is made.
  if (c.eof()) return remember(Status::error(ACE_ERR_NO_RECORD, c.table().path(), "no current record"));
  // The change works on the cursor's copy; when it answers an error, the copy is simply left
  // behind and the current record is unchanged.
  std::string& rec = c.record_copy();
  uint32_t code = change(&rec);
  if (code != ACE_OK)
    return remember(Status::error(code, c.table().path(),
                                  (code == ACE_ERR_DATAWIDTH ? "value too wide for field " : "value unfit for field ") + f.name));
  // put_copy refuses now what the later write would refuse. Only a change it accepts is noted as
  // pending, so the next entry on any handle writes it through commit_pending.
  Status s = c.put_copy();
  if (s.ok()) ace::api::note_pending(&c);
  return remember(s);
}

// Little-endian 32-bit words of a date-time field.
int32_t le32(std::string_view b) {
  // The low byte comes first: bytes 01 00 00 00 give 1, and FF FF FF FF give -1 after the cast.
  // The view must hold at least 4 bytes.
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[i])) << (8 * i);
  return static_cast<int32_t>(v);
}
void put_le32(std::string* rec, size_t at, int32_t value) {
  // The inverse of le32: the four bytes at `at` get the value, low byte first.
  const auto v = static_cast<uint32_t>(value);
  for (size_t i = 0; i < 4; ++i) (*rec)[at + i] = static_cast<char>(v >> (8 * i));
}

std::string with_dbf_extension(const std::string& path) {
  // ".dbf" is added only when strip_extension finds nothing to strip: "data/cust" becomes
  // "data/cust.dbf", while a name that already has an extension is kept.
  return ace::table::strip_extension(path) == path ? path + ".dbf" : path;
}

uint32_t open_cursor(std::unique_ptr<ace::table::Table> t, uint16_t table_type, ACE_HANDLE* out) {
  // The table type is kept on the cursor because the index entries pick bag extensions by it.
  auto c = std::make_unique<Cursor>(std::move(t));
  c->set_table_type(table_type);
  // The cursor is placed on its first record before it is registered. If that fails, the cursor
  // and its table are freed here, no handle is made and *out is left untouched.
  Status s = c->go_top();
  if (!s.ok()) return remember(s);
  *out = ace::api::register_cursor(std::move(c));
  return ACE_OK;
}

}  // namespace

extern "C" {

ACE_RESULT ACE_ENTRY ace_open_table(const char* path, const char* alias, uint16_t table_type,
                                    uint32_t options, ACE_HANDLE* table) {
  (void)alias;
  // Registration comes first, ahead of the argument checks, so it happens on every call to this
  // entry.
  ace::order::register_order_layer();  // the structural bag opens with the table
  if (!path || !*path || !table) return remember(bad_argument("path and handle are required"));
  // Records held by other cursors reach the file before this table is opened, so a new handle on
  // the same file reads them.
  if (Status s = ace::api::commit_pending(); !s.ok()) return remember(s);
  // Only NTX and CDX types go on: ADT is refused as unsupported, and any other value as an
  // argument error.
  if (table_type == ACE_TABLE_ADT)
    return remember(Status::error(ACE_ERR_UNSUPPORTED, path, "this table type is not supported"));
  if (table_type != ACE_TABLE_NTX && table_type != ACE_TABLE_CDX) return remember(bad_argument("unknown table type"));
  ace::table::OpenOptions o;
  o.exclusive = (options & ACE_OPEN_EXCLUSIVE) != 0;
  o.read_only = (options & ACE_OPEN_READONLY) != 0;
  o.synchronous = (options & ACE_OPEN_SYNCHRONOUS) != 0;
  std::unique_ptr<ace::table::Table> t;
  Status s = ace::table::Table::open(with_dbf_extension(path), o, &t);
  if (!s.ok()) return remember(s);
  return open_cursor(std::move(t), table_type, table);
}

ACE_RESULT ACE_ENTRY ace_close_table(ACE_HANDLE table) {
  // This entry does not use with_cursor. Other cursors' records are written first, then this
  // cursor's own is written by commit while the table is still open.
  Cursor* c = ace::api::find_cursor(table);
  if (!c) return remember(bad_handle());
  // A record that cannot be written is told while the table is still open: the
  // caller learns of it and closes again (the change is given up by then).
  if (Status s = ace::api::commit_pending(c); !s.ok()) return remember(s);
  if (Status s = c->commit(); !s.ok()) return remember(s);
  Status written;
  // Closing the cursor writes anything still buffered; its result comes back through `written` and
  // is what the caller gets.
  ace::api::close_cursor(table, &written);
  return remember(written);
}

ACE_RESULT ACE_ENTRY ace_create_table(const char* path, const char* alias, const char* fields,
                                      uint16_t table_type, uint32_t options, ACE_HANDLE* table) {
  (void)alias;
  ace::order::register_order_layer();
  if (!path || !*path || !fields || !table) return remember(bad_argument("path, fields and handle are required"));
  if (Status s = ace::api::commit_pending(); !s.ok()) return remember(s);
  if (table_type == ACE_TABLE_ADT)
    return remember(Status::error(ACE_ERR_UNSUPPORTED, path, "this table type is not supported"));
  if (table_type != ACE_TABLE_NTX && table_type != ACE_TABLE_CDX) return remember(bad_argument("unknown table type"));
  std::vector<ace::dbf::FieldDesc> list;
  std::string why;
  // When the field list fails to parse, the reason it gives becomes the error text.
  if (!ace::api::parse_field_list(fields, &list, &why)) return remember(Status::error(ACE_ERR_ARGUMENT, path, why));
  ace::table::CreateOptions co;
  co.visual_foxpro = (options & ACE_CREATE_VFP) != 0;
  co.structural_cdx = (options & ACE_CREATE_STRUCTURAL_CDX) != 0;
  // An NTX table takes neither the Visual FoxPro form nor a structural bag. It also gets the Dbt3
  // memo kind, while CDX tables keep the memo kind CreateOptions starts with.
  if (table_type == ACE_TABLE_NTX && (co.visual_foxpro || co.structural_cdx))
    return remember(bad_argument("dBASE III tables have no Visual FoxPro form or structural bag"));
  if (table_type == ACE_TABLE_NTX) co.memo_kind = ace::dbf::MemoKind::Dbt3;
  ace::table::OpenOptions o;
  o.exclusive = (options & ACE_OPEN_EXCLUSIVE) != 0;
  o.read_only = (options & ACE_OPEN_READONLY) != 0;
  o.synchronous = (options & ACE_OPEN_SYNCHRONOUS) != 0;
  std::unique_ptr<ace::table::Table> t;
  Status s = ace::table::Table::create(with_dbf_extension(path), list, co, o, &t);
  if (!s.ok()) return remember(s);
  return open_cursor(std::move(t), table_type, table);
}

ACE_RESULT ACE_ENTRY ace_field_count(ACE_HANDLE table, uint16_t* count) {
  // The output is checked before the handle, so a null pointer returns at once and writes no held
  // record.
  if (!count) return remember(bad_argument("null output"));
  return with_cursor(table, [&](Cursor& c) {
    uint16_t n = 0;
    // System fields are left out, so the count matches the numbering field_of uses.
    for (const auto& f : c.table().header().fields) n = static_cast<uint16_t>(n + (f.is_system() ? 0 : 1));
    *count = n;
    return ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_field_info(ACE_HANDLE table, uint16_t field, char* name, uint32_t name_size,
                                    char* type, uint16_t* length, uint16_t* decimals) {
  return with_field(table, field, [&](Cursor&, const ace::dbf::FieldDesc& f) {
    // The name is cut to fit, not refused; a local copy of the size is used, so the caller's
    // name_size is never changed, and copy_out's result is ignored.
    if (name && name_size) {
      uint32_t len = name_size;
      copy_out(f.name, name, &len, true);
    }
    if (type) *type = static_cast<char>(f.type);
    if (length) *length = f.length;
    if (decimals) *decimals = f.decimals;
    return ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_field_number(ACE_HANDLE table, const char* name, uint16_t* field) {
  if (!name || !field) return remember(bad_argument("null argument"));
  return with_cursor(table, [&](Cursor& c) {
    uint16_t n = 0;
    for (const auto& f : c.table().header().fields) {
      if (f.is_system()) continue;
      ++n;
      // The lengths must match before the letters are compared without regard to case. The first
      // matching user field wins, and its number is counted the way field_of counts.
      bool same = f.name.size() == std::strlen(name);
      for (size_t i = 0; same && i < f.name.size(); ++i)
        same = std::toupper(static_cast<unsigned char>(f.name[i])) == std::toupper(static_cast<unsigned char>(name[i]));
      if (same) {
        *field = n;
        return ACE_OK;
      }
    }
    return remember(Status::error(ACE_ERR_ARGUMENT, c.table().path(), std::string("no field named ") + name));
  });
}

ACE_RESULT ACE_ENTRY ace_field_flags(ACE_HANDLE table, uint16_t field, uint32_t* flags) {
  if (!flags) return remember(bad_argument("null output"));
  return with_field(table, field, [&](Cursor& c, const ace::dbf::FieldDesc& f) {
    *flags = c.table().header().visual_foxpro() ? f.flags & (ACE_FIELD_NULLABLE | ACE_FIELD_BINARY) : 0u;
    return ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_go_to(ACE_HANDLE table, uint32_t recno) {
  // Each move starts with every held record already written, so the cursor leaves a record that is
  // in the file.
  return with_cursor(table, [&](Cursor& c) { return remember(c.go_to(recno)); });
}
ACE_RESULT ACE_ENTRY ace_go_top(ACE_HANDLE table) {
  return with_cursor(table, [&](Cursor& c) { return remember(c.go_top()); });
}
ACE_RESULT ACE_ENTRY ace_go_bottom(ACE_HANDLE table) {
  return with_cursor(table, [&](Cursor& c) { return remember(c.go_bottom()); });
}
ACE_RESULT ACE_ENTRY ace_skip(ACE_HANDLE table, int32_t count) {
  return with_cursor(table, [&](Cursor& c) { return remember(c.skip(count)); });
}

ACE_RESULT ACE_ENTRY ace_at_eof(ACE_HANDLE table, uint16_t* eof) {
  if (!eof) return remember(bad_argument("null output"));
  return with_cursor(table, [&](Cursor& c) { *eof = c.eof(); return ACE_OK; });
}
ACE_RESULT ACE_ENTRY ace_at_bof(ACE_HANDLE table, uint16_t* bof) {
  if (!bof) return remember(bad_argument("null output"));
  return with_cursor(table, [&](Cursor& c) { *bof = c.bof(); return ACE_OK; });
}
ACE_RESULT ACE_ENTRY ace_recno(ACE_HANDLE table, uint32_t* recno) {
  if (!recno) return remember(bad_argument("null output"));
  return with_cursor(table, [&](Cursor& c) { *recno = c.recno(); return ACE_OK; });
}
ACE_RESULT ACE_ENTRY ace_record_count(ACE_HANDLE table, uint32_t* count) {
  if (!count) return remember(bad_argument("null output"));
  return with_cursor(table, [&](Cursor& c) { return remember(c.table().record_count(count)); });
}

ACE_RESULT ACE_ENTRY ace_get_string(ACE_HANDLE table, uint16_t field, char* buffer, uint32_t* length) {
  return with_field(table, field, [&](Cursor& c, const ace::dbf::FieldDesc& f) {
    const auto& h = c.table().header();
    std::string text;
    if (f.is_memo()) {
      // A memo's text comes from the memo file through the cursor; every other type is read from
      // the buffered record bytes.
      Status s = c.read_memo(f, &text);
      if (!s.ok()) return remember(s);
    } else if (f.type == ace::dbf::FieldType::NullFlags) {
      return remember(Status::error(ACE_ERR_DATATYPE, c.table().path(), "system field"));
    } else {
      text = ace::dbf::get_text(h, c.record(), f);
    }
    // No cutting here: a buffer that is too small gives an error, and *length is set to the size
    // needed, NUL included.
    return copy_out(text, buffer, length, false);
  });
}

ACE_RESULT ACE_ENTRY ace_get_double(ACE_HANDLE table, uint16_t field, double* value) {
  if (!value) return remember(bad_argument("null output"));
  return with_field(table, field, [&](Cursor& c, const ace::dbf::FieldDesc& f) {
    bool ok = false;
    // get_number clears ok when the field's bytes hold no number, and that becomes a type error.
    double v = ace::dbf::get_number(c.record(), f, &ok);
    if (!ok) return remember(Status::error(ACE_ERR_DATATYPE, c.table().path(), "field " + f.name + " holds no number"));
    *value = v;
    return ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_get_julian(ACE_HANDLE table, uint16_t field, int32_t* julian) {
  if (!julian) return remember(bad_argument("null output"));
  return with_field(table, field, [&](Cursor& c, const ace::dbf::FieldDesc& f) {
    // A date-time field answers with its day alone; its milliseconds are dropped.
    if (f.type != ace::dbf::FieldType::Date && f.type != ace::dbf::FieldType::DateTime)
      return remember(Status::error(ACE_ERR_DATATYPE, c.table().path(), "field " + f.name + " holds no date"));
    *julian = ace::dbf::get_julian(c.record(), f);
    return ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_get_datetime(ACE_HANDLE table, uint16_t field, int32_t* julian, int32_t* milliseconds) {
  if (!julian || !milliseconds) return remember(bad_argument("null output"));
  return with_field(table, field, [&](Cursor& c, const ace::dbf::FieldDesc& f) {
    if (f.type != ace::dbf::FieldType::DateTime)
      return remember(Status::error(ACE_ERR_DATATYPE, c.table().path(), "field " + f.name + " holds no date-time"));
    // A date-time field stores the julian day in its first four bytes and the milliseconds in the
    // next four, both little-endian, the same layout ace_set_datetime writes.
    const std::string_view r = ace::dbf::raw_field(c.record(), f);
    *julian = le32(r.substr(0, 4));
    *milliseconds = le32(r.substr(4, 4));
    return ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_get_logical(ACE_HANDLE table, uint16_t field, uint16_t* value) {
  if (!value) return remember(bad_argument("null output"));
  return with_field(table, field, [&](Cursor& c, const ace::dbf::FieldDesc& f) {
    if (f.type != ace::dbf::FieldType::Logical)
      return remember(Status::error(ACE_ERR_DATATYPE, c.table().path(), "field " + f.name + " is not logical"));
    *value = ace::dbf::get_logical(c.record(), f) == 1;
    return ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_is_empty(ACE_HANDLE table, uint16_t field, uint16_t* empty) {
  if (!empty) return remember(bad_argument("null output"));
  return with_field(table, field, [&](Cursor& c, const ace::dbf::FieldDesc& f) {
    *empty = ace::dbf::is_empty(c.table().header(), c.record(), f);
    return ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_is_null(ACE_HANDLE table, uint16_t field, uint16_t* null) {
  if (!null) return remember(bad_argument("null output"));
  return with_field(table, field, [&](Cursor& c, const ace::dbf::FieldDesc& f) {
    *null = ace::dbf::is_null(c.table().header(), c.record(), f) ? 1 : 0;
    return ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_set_string(ACE_HANDLE table, uint16_t field, const char* text, uint32_t length) {
  // Null text is taken only together with length 0, which writes an empty value. Exactly `length`
  // bytes are used, so the text need not end in a NUL and may contain NULs.
  if (!text && length) return remember(bad_argument("null text"));
  std::string_view value(text ? text : "", length);
  return with_field(table, field, [&](Cursor& c, const ace::dbf::FieldDesc& f) -> uint32_t {
    const auto& h = c.table().header();
    // A non-memo field changes only the buffered record; the file gets it on the next commit.
    if (!f.is_memo())
      return update(c, f, [&](std::string* rec) { return ace::dbf::put_text(h, rec, f, value); });
    // A memo: refuse before writing the memo file, so a refused write leaves no trace.
    if (c.eof()) return remember(Status::error(ACE_ERR_NO_RECORD, c.table().path(), "no current record"));
    if (c.table().read_only()) return remember(Status::error(ACE_ERR_READONLY, c.table().path(), "table is open read-only"));
    // On a shared table, the record must already be locked by this table before the memo is
    // written.
    if (c.table().shared() && !c.table().holds_record_lock(c.recno()))
      return remember(Status::error(ACE_ERR_UNLOCKED, c.table().path(), "record is not locked"));
    uint32_t block = 0;
    // write_memo is given the block the buffered record points to now, and it returns the block
    // number the record must hold from here on.
    Status s = c.table().write_memo(value, ace::dbf::memo_block(h, c.record(), f), &block,
                                    ace::memo::fpt_type_for(f.type));
    if (!s.ok()) return remember(s);
    // Only the block number changes in the record, so this change cannot fail on width.
    uint32_t code = update(c, f, [&](std::string* rec) {
      ace::dbf::put_memo_block(h, rec, f, block);
      return ACE_OK;
    });
    // The memo file holds the new text already: the record that points to it
    // follows at once, so a failure is told to this call and the two files agree.
    return code != ACE_OK ? code : remember(c.commit());
  });
}

ACE_RESULT ACE_ENTRY ace_set_double(ACE_HANDLE table, uint16_t field, double value) {
  return with_field(table, field, [&](Cursor& c, const ace::dbf::FieldDesc& f) {
    // put_number answers with an error number. ACE_ERR_DATAWIDTH becomes a "too wide" message, and
    // any other error an "unfit" one.
    return update(c, f, [&](std::string* rec) { return ace::dbf::put_number(c.table().header(), rec, f, value); });
  });
}

ACE_RESULT ACE_ENTRY ace_set_julian(ACE_HANDLE table, uint16_t field, int32_t julian) {
  return with_field(table, field, [&](Cursor& c, const ace::dbf::FieldDesc& f) {
    return update(c, f, [&](std::string* rec) { return ace::dbf::put_julian(c.table().header(), rec, f, julian); });
  });
}

ACE_RESULT ACE_ENTRY ace_set_logical(ACE_HANDLE table, uint16_t field, uint16_t value) {
  return with_field(table, field, [&](Cursor& c, const ace::dbf::FieldDesc& f) {
    return update(c, f, [&](std::string* rec) { return ace::dbf::put_logical(c.table().header(), rec, f, value != 0); });
  });
}

ACE_RESULT ACE_ENTRY ace_set_empty(ACE_HANDLE table, uint16_t field) {
  return with_field(table, field, [&](Cursor& c, const ace::dbf::FieldDesc& f) {
    const auto& h = c.table().header();
    // Only this field's bytes are taken from a blank record, and the null flag is cleared, so an
    // empty field is not the same as a null one.
    std::string blank = ace::dbf::blank_record(h);
    return update(c, f, [&](std::string* rec) {
      rec->replace(f.offset, f.length, blank, f.offset, f.length);
      ace::dbf::set_null(h, rec, f, false);
      return ACE_OK;
    });
  });
}

ACE_RESULT ACE_ENTRY ace_set_null(ACE_HANDLE table, uint16_t field) {
  return with_field(table, field, [&](Cursor& c, const ace::dbf::FieldDesc& f) {
    const auto& h = c.table().header();
    std::string blank = ace::dbf::blank_record(h);
    return update(c, f, [&](std::string* rec) -> uint32_t {
      // A negative null_bit means the field has no null flag. The answer is a type error, and the
      // buffered record stays as it was.
      if (f.null_bit < 0) return ACE_ERR_DATATYPE;
      rec->replace(f.offset, f.length, blank, f.offset, f.length);
      ace::dbf::set_null(h, rec, f, true);
      return ACE_OK;
    });
  });
}

ACE_RESULT ACE_ENTRY ace_set_datetime(ACE_HANDLE table, uint16_t field, int32_t julian, int32_t milliseconds) {
  return with_field(table, field, [&](Cursor& c, const ace::dbf::FieldDesc& f) {
    return update(c, f, [&](std::string* rec) -> uint32_t {
      // Milliseconds must fall within one day: 24 × 60 × 60 × 1000 = 86400000, so 86399999 is the
      // last one accepted. A julian of 0 must come with 0 milliseconds, so (0, 5) is refused.
      if (f.type != ace::dbf::FieldType::DateTime || julian < 0 || milliseconds < 0 ||
          milliseconds >= 86400000 || (julian == 0 && milliseconds != 0))
        return ACE_ERR_DATATYPE;
      put_le32(rec, f.offset, julian);
      put_le32(rec, f.offset + 4, milliseconds);
      ace::dbf::set_null(c.table().header(), rec, f, false);
      return ACE_OK;
    });
  });
}

ACE_RESULT ACE_ENTRY ace_append(ACE_HANDLE table) {
  Cursor* c = ace::api::find_cursor(table);
  if (!c) return remember(bad_handle());
  // This cursor's own held record is written by the append, under the header
  // lock the append takes anyway; any other cursor's is written first.
  if (Status s = ace::api::commit_pending(c); !s.ok()) return remember(s);
  return remember(c->append());
}

ACE_RESULT ACE_ENTRY ace_lock_record(ACE_HANDLE table, uint32_t recno) {
  return with_cursor(table, [&](Cursor& c) -> uint32_t {
    // A record number of 0 means the current record. Against 10 records, asking for 11 is refused,
    // and so is 0 when the cursor itself stands on record 0.
    uint32_t r = recno ? recno : c.recno();
    uint32_t n = 0;
    Status s = c.table().record_count(&n);
    if (!s.ok()) return remember(s);
    if (r == 0 || r > n) return remember(Status::error(ACE_ERR_NO_RECORD, c.table().path(), "no such record to lock"));
    s = c.table().lock_record(r);
    if (!s.ok()) return remember(s);
    // What others wrote before we held the lock is what we now work on.
    return r == c.recno() ? remember(c.reload()) : ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_unlock_record(ACE_HANDLE table, uint32_t recno) {
  // A record number of 0 means the current record, as it does in every lock entry here.
  return with_cursor(table, [&](Cursor& c) { return remember(c.table().unlock_record(recno ? recno : c.recno())); });
}

ACE_RESULT ACE_ENTRY ace_unlock_all(ACE_HANDLE table) {
  return with_cursor(table, [&](Cursor& c) { return remember(c.table().unlock_all()); });
}

ACE_RESULT ACE_ENTRY ace_unlock_others(ACE_HANDLE table, uint32_t recno) {
  return with_cursor(table, [&](Cursor& c) -> uint32_t {
    // Every record lock of the table is released except the one named, or the current record when
    // 0 is given.
    return remember(c.table().unlock_records_but(recno ? recno : c.recno()));
  });
}

ACE_RESULT ACE_ENTRY ace_lock_file(ACE_HANDLE table) {
  return with_cursor(table, [&](Cursor& c) -> uint32_t {
    Status s = c.table().lock_file();
    if (!s.ok()) return remember(s);
    // Once the whole file is locked, the current record is read again so the cursor holds what
    // others wrote before.
    return remember(c.reload());
  });
}

ACE_RESULT ACE_ENTRY ace_is_locked(ACE_HANDLE table, uint32_t recno, uint16_t* locked) {
  if (!locked) return remember(bad_argument("null output"));
  return with_cursor(table, [&](Cursor& c) {
    *locked = c.table().holds_record_lock(recno ? recno : c.recno());
    return ACE_OK;
  });
}

static uint32_t mark(ACE_HANDLE table, bool deleted) {
  // Deleting or recalling goes straight to the file with write and is not buffered. with_cursor
  // has already written any held record, so the record copied here is the one in the file.
  return with_cursor(table, [&](Cursor& c) -> uint32_t {
    if (c.eof()) return remember(Status::error(ACE_ERR_NO_RECORD, c.table().path(), "no current record"));
    std::string rec = c.record();
    // Only the flag byte at the start of the record changes.
    rec[0] = static_cast<char>(deleted ? ace::dbf::kDeletedFlag : ace::dbf::kLiveFlag);
    return remember(c.write(rec));
  });
}

ACE_RESULT ACE_ENTRY ace_delete(ACE_HANDLE table) { return mark(table, true); }
ACE_RESULT ACE_ENTRY ace_recall(ACE_HANDLE table) { return mark(table, false); }

ACE_RESULT ACE_ENTRY ace_is_deleted(ACE_HANDLE table, uint16_t* deleted) {
  if (!deleted) return remember(bad_argument("null output"));
  return with_cursor(table, [&](Cursor& c) {
    *deleted = ace::dbf::is_deleted(c.record());
    return ACE_OK;
  });
}

ACE_RESULT ACE_ENTRY ace_flush(ACE_HANDLE table) {
  // Any held record is written before the table flushes, so the flush covers it.
  return with_cursor(table, [&](Cursor& c) { return remember(c.table().flush()); });
}

ACE_RESULT ACE_ENTRY ace_get_last_error(uint32_t* number, int32_t* os_code, char* file,
                                        uint32_t* file_length, char* text, uint32_t* text_length) {
  // This entry takes no handle and writes no held record. Each part is skipped when its pointer is
  // null, the texts are cut to fit, and the call always returns ACE_OK.
  const Status& e = ace::api::last_error();
  if (number) *number = e.code;
  if (os_code) *os_code = e.os_code;
  if (file_length) copy_out(e.file, file, file_length, true);
  if (text_length) copy_out(e.text, text, text_length, true);
  return ACE_OK;
}

}  // extern "C"
