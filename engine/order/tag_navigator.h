// Moves a cursor in the key order of one order (a compound tag or an NTX
// file): the controlling order of a table.
#pragma once

#include <cstdint>
#include <string>

#include "cdx/tag.h"
#include "order/order_navigator.h"
#include "order/table_orders.h"
#include "table/table.h"

namespace ace::order {

class TagNavigator : public api::OrderNavigator {
 public:
  TagNavigator(table::Table& table, TableOrders& orders, size_t order_number);

  Status first(uint32_t* recno) override;
  Status last(uint32_t* recno) override;
  Status next(uint32_t from, uint32_t* recno) override;
  Status previous(uint32_t from, uint32_t* recno) override;
  // Positions on the first entry whose key starts with `key` (*found) or else
  // follows it; 0 at the end. Deleted records are passed over when hidden.
  Status seek(std::string_view key, uint32_t* recno, bool* found);
  // The order's number as of the last move (other users adding tags to a bag
  // can change numbers; the navigator follows its tag by bag and name).
  size_t order_number() const { return number_; }

 private:
  Status tag(Order** out);
  // Runs `read` over the tree between two reads of the bag's counter, again and
  // again until the counter was even and stayed put: see tag_navigator.cpp.
  template <class Read>
  Status consistently(Read read);
  // Another open holds the table's header lock: a change may be under way.
  bool header_held_by_another();
  // Finds `from` in the tag again: by the cursor kept from the last move, or by
  // the record's key. When the record is not in the tag (its FOR is false), the
  // position is the entry after where it would be.
  Status locate(Order& o, uint32_t from, bool* exact);
  Status answer(const cdx::Status& s, uint32_t* recno);
  // The entry the cursor stands on names a record of the table that has its
  // key: a damaged entry would have the walk meet a record twice and miss
  // another, so it is an error instead.
  Status confirm(Order& o);
  // One step of the order's own cursor (at_ for a tag; nat_ for an NTX file,
  // whose key and record at_ then repeats, so the rest reads at_ alone).
  enum class Step { First, Last, Next, Prev };
  cdx::Status step(Order& o, Step how);
  cdx::Status seek_in(Order& o, std::string_view key, bool* found);
  cdx::Status seek_entry_in(Order& o, std::string_view key, uint32_t recno, bool* exact);
  cdx::Status mirror(cdx::Status s);
  // The file's change state as last read and as on the disk now (the bag's
  // counter; an NTX file's counter and change mark), and its mark.
  uint64_t state() const;
  cdx::Status read_state(uint64_t* now);
  bool marked() const;
  void invalidate();
  const std::string& file_path() const;

  table::Table& table_;
  TableOrders& orders_;
  size_t number_;
  cdx::Bag* bag_;  // the bag the order's tag was last found in
  ntx::IndexFile* ntx_ = nullptr;  // or the NTX file
  std::string bag_path_;
  std::string name_;
  cdx::Cursor at_;
  ntx::Cursor nat_;
  std::string bytes_, key_;  // confirm()'s, kept between moves
};

}  // namespace ace::order
