// Hooks through which the order layer keeps a table's indexes up to date, and the
// factory with which it opens a table's structural bag.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "dbf/header.h"
#include "status.h"

namespace ace::table {

class Table;

// One record as the hooks see it: its bytes, the table's fields, its number and a
// way to its memos. Valid only during the call it is handed to.
class RecordView {
 public:
  RecordView(const Table& table, uint32_t recno, std::string_view bytes)
      : table_(table), recno_(recno), bytes_(bytes) {}

  const Table& table() const { return table_; }
  const dbf::TableHeader& header() const;
  uint32_t recno() const { return recno_; }
  std::string_view bytes() const { return bytes_; }
  bool deleted() const;
  // Field by upper-case name; -1 when the table has none of that name.
  int field_index(std::string_view upper_name) const;
  const dbf::FieldDesc& field(int index) const;
  // Memo text of a memo field of this record.
  Status memo(int index, std::string* out) const;

 private:
  const Table& table_;
  uint32_t recno_;
  std::string_view bytes_;
};

// Called by the table around every write. check_writable comes first, before
// anything is written, so a table whose tags cannot be maintained refuses the
// write and stays as it was. on_append comes once the new record's bytes are in
// the file but before the record count counts it; on_update once the new bytes
// are in the file. A failure of on_append leaves the record uncounted.
// Around an append: before_append, the record written, on_append, the count
// written, after_append.
class IndexMaintainer {
 public:
  virtual ~IndexMaintainer() = default;
  virtual Status check_writable() = 0;
  virtual Status on_append(uint32_t recno, const RecordView& rec) = 0;
  virtual Status on_update(uint32_t recno, const RecordView& before, const RecordView& after) = 0;
  // Before new record `recno` is written, under the header lock: the change to
  // the indexes begins here and lasts until after_append.
  virtual Status before_append(uint32_t recno) {
    (void)recno;
    return Status::success();
  }
  // Once an append that got past before_append is over, still under the header
  // lock: `counted` says whether the record count now covers the new record.
  virtual void after_append(bool counted) { (void)counted; }
  // Before a counted record's new bytes are written: the change to the indexes
  // begins here, so a writer stopped between the record and its keys leaves it
  // marked. end_update ends it once the record is final (put back, when the
  // indexes could not follow): `finished` false when the indexes may be left
  // part-way. A failure here refuses the update with nothing written.
  virtual Status before_update(uint32_t recno, const RecordView& before, const RecordView& after) {
    (void)recno;
    (void)before;
    (void)after;
    return Status::success();
  }
  virtual void end_update(bool finished) { (void)finished; }
  // Between these two, under the header lock the caller holds throughout, the
  // changes of several updates and appends make one change to the indexes (a
  // blank append's fields, then the next blank append): it ends, and others may
  // look, only at release_change, whose result says whether it ended whole.
  virtual void hold_change() {}
  virtual Status release_change() { return Status::success(); }
  // Syncs every bag. `end_session`: the table's session is ending with this
  // open (the last of its members), so the bags' marks of it are cleared too,
  // after their pages are synced.
  virtual Status sync_bags(bool end_session) {
    (void)end_session;
    return Status::success();
  }
  // Every bag's view stores handed to the system (io::File::write_back_view),
  // for the session's last member to sync.
  virtual Status write_back_views() { return Status::success(); }
};

// Opens a table's structural bag (same base name, ".cdx") when its header says it
// has one. Registered by the order layer; without one, tables open without indexes.
// Called for every table of the FoxPro family, marked or not (a bag another user
// starts later must be kept by this one too); it may leave *out empty.
// `path` is the bag's path. A failure fails the table's open.
using StructuralBagFactory =
    std::function<Status(Table& table, const std::string& path, std::unique_ptr<IndexMaintainer>* out)>;

void register_structural_bag_factory(StructuralBagFactory factory);
const StructuralBagFactory& structural_bag_factory();

}  // namespace ace::table
