// A table as the C interface hands it out: the table, a current record with its
// bytes, end- and beginning-of-file states, and navigation that passes over
// deleted records when the engine's filter is on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "order/order_navigator.h"
#include "status.h"
#include "table/table.h"

namespace ace::api {

// Field writes change the current record in memory; the record goes to the file,
// with its index updates, once: when the cursor moves, appends, reloads, or when
// commit() is called (the entries call it before unlocking, flushing, closing and
// before any entry on another handle). Reads through the cursor see the buffer.
class Cursor {
 public:
  explicit Cursor(std::unique_ptr<table::Table> table);
  // A buffered record is written; failures here have nobody left to hear them.
  ~Cursor();

  table::Table& table() { return *table_; }
  const table::Table& table() const { return *table_; }
  // Null to go back to record order.
  void set_navigator(std::unique_ptr<OrderNavigator> nav) { navigator_ = std::move(nav); }
  OrderNavigator* navigator() const { return navigator_.get(); }

  // The orders this handle has open once it has closed its orders (ace_close_orders):
  // each by its bag's file and tag name, in the order they came. Unset while the
  // handle has every order of its table open.
  struct OpenOrder {
    std::string bag;
    std::string tag;
  };
  std::optional<std::vector<OpenOrder>>& open_orders() { return open_orders_; }
  // The table type the handle was opened with (ACE_TABLE_NTX: index files are
  // NTX files unless named otherwise).
  uint16_t table_type() const { return table_type_; }
  void set_table_type(uint16_t type) { table_type_ = type; }

  Status go_to(uint32_t recno);
  Status go_top();
  Status go_bottom();
  Status skip(int32_t n);
  // Reads the current record again (after a lock, or to see other users' changes).
  Status reload();

  uint32_t recno() const { return recno_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  // The current record's bytes (a blank record at the end of file).
  const std::string& record() const { return record_; }
  // A copy of the current record for a change to be made on and put_copy():
  // one buffer kept between field writes, which come by the million.
  std::string& record_copy() {
    edit_ = record_;
    return edit_;
  }

  // The text of memo field `f` of the current record; empty when it is null.
  // On a shared table whose record this cursor has not locked, the memo is
  // the one the record in the file points to after it was read (see cursor.cpp).
  Status read_memo(const dbf::FieldDesc& f, std::string* out);

  // Replaces the current record at once: refused at end of file; the table checks
  // locks.
  Status write(const std::string& bytes);
  // Makes the changed copy the current record, in memory only, after the
  // checks a write would make first (record, lock, tags that can be kept), so
  // a refusal comes now.
  Status put_copy();
  // Writes a record changed by put_copy(). When the write fails the buffer is given
  // up and the record read again, so the cursor shows what the file holds.
  Status commit();
  bool dirty() const { return dirty_; }
  // Appends a blank record and makes it current, locked; other record locks of
  // this cursor are released first, as a new record is what the caller works on.
  Status append();

 private:
  Status step(uint32_t from, bool forward, uint32_t* out);
  Status first_visible(bool from_top, uint32_t* out);
  Status settle(uint32_t recno);
  Status to_phantom();
  Status visible(uint32_t recno, bool* yes);

  std::unique_ptr<table::Table> table_;
  std::unique_ptr<OrderNavigator> navigator_;
  std::optional<std::vector<OpenOrder>> open_orders_;
  uint16_t table_type_ = 0;
  uint32_t recno_ = 0;
  bool eof_ = true, bof_ = true;
  std::string record_;
  std::string edit_;
  bool dirty_ = false;
};

}  // namespace ace::api
