// The orders of one table: its structural bag (opened with the table) and any
// other bags opened or built on it, each tag bound to its compiled key and FOR
// condition. As the table's IndexMaintainer it keeps every tag in step with
// appends and record changes; a tag whose expression the engine cannot evaluate
// leaves the table readable but makes every write fail before anything changes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cdx/bag.h"
#include "expr/expr.h"
#include "ntx/index_file.h"
#include "order/written_keys.h"
#include "order/header_lock.h"
#include "order/key_layout.h"
#include "status.h"
#include "table/index_maintainer.h"

namespace ace::table {
class Table;
}

namespace ace::order {

class RecordAdapter;

// An order is a tag of a compound bag (bag and tag set) or a whole NTX file
// (ntx set, bag and tag null): an NTX file holds one order, so it is the
// one-order case of an index file rather than a tag of its own kind. The
// accessors below answer for either; the maintenance of compound tags calls
// the tag directly (its hot paths, and what only tags have: moving an entry
// to another record, room near the size limit), NTX orders take the few
// branches that say so.
struct Order {
  cdx::Bag* bag = nullptr;
  cdx::Tag* tag = nullptr;
  ntx::IndexFile* ntx = nullptr;
  std::string ntx_name;  // an NTX order's name: its file's, in upper case
  // Set for an NTX order (and one being built): its keys are text of this
  // size, numbers with these decimals (ntx/key_text.h), not a tag's bytes.
  struct NtxFormat {
    int size = 0;
    int decimals = 0;
  };
  std::optional<NtxFormat> ntx_format;
  std::optional<expr::Program> key;
  std::optional<expr::Program> condition;
  expr::KeySpec spec;     // the expression's own key
  KeyLayout layout;       // the tag's keys from it (a null byte ahead)
  bool maintainable = false;
  // Its key and FOR condition read the record and the settings only.
  bool record_only = false;
  // ... and not the date settings either: a record's key now is the key it was
  // given, so a walk can tell an entry that names the wrong record.
  bool checkable = false;
  // Not maintainable because the engine cannot compute the keys the tag's
  // owner wrote (a function, collation or code page it does not know), as
  // against a tag that is damaged: verify says "not checked".
  bool unreproducible = false;
  std::string problem;  // why it is not, for the error text

  const std::string& name() const { return tag ? tag->name() : ntx_name; }
  const std::string& path() const { return tag ? bag->path() : ntx->path(); }
  const std::string& key_expr() const { return tag ? tag->key_expr() : ntx->key_expr(); }
  const std::string& for_expr() const { return tag ? tag->for_expr() : ntx->for_expr(); }
  bool unique() const { return tag ? tag->unique() : ntx->unique(); }
  bool descending() const { return tag ? tag->descending() : ntx->descending(); }
  int key_len() const { return tag ? tag->key_len() : ntx->key_size(); }
  // The file the order lives in, to tell orders of one file apart from others'.
  const void* file() const { return tag ? static_cast<const void*>(bag) : ntx; }
  cdx::Status insert(std::string_view k, uint32_t recno, bool* added = nullptr) {
    return tag ? tag->insert(k, recno, added) : ntx->insert(k, recno, added);
  }
  cdx::Status remove(std::string_view k, uint32_t recno, bool* removed = nullptr) {
    return tag ? tag->remove(k, recno, removed) : ntx->remove(k, recno, removed);
  }
  // The record of the first entry whose key starts with `k`, 0 when none.
  cdx::Status seek_recno(std::string_view k, uint32_t* recno, bool* found);
};

struct OrderSpec {
  std::string tag;  // 1 to 10 characters of letters, digits and "_"
  std::string key_expr;
  std::string for_expr;
  bool unique = false;
  bool descending = false;
  // Reindexing keeps the old tag's key layout; a new tag gets the null byte
  // when its key reads a nullable field.
  bool keep_layout = false;
  bool null_byte = false;
};

// Binds compiled key and FOR programs to an order that can be kept up to date.
void accept_programs(Order& o, expr::CompileResult key, expr::CompileResult cond);

// Whether a path names an NTX file (by its extension, case ignored).
bool is_ntx_path(std::string_view path);

// Engine's Status from an index status.
Status from_cdx(const cdx::Status& s, const std::string& file = "");

class TableOrders : public table::IndexMaintainer {
 public:
  explicit TableOrders(table::Table& table) : table_(table) {}

  // Opens a bag and binds its tags; the structural one is kept open for good.
  Status open_bag(const std::string& path, bool structural);
  // Builds a tag over every record in the structural bag (bag_path empty; the bag
  // is created and the table's header flag set when missing) or in the named bag,
  // replacing a tag of that name. *order_number is the new order's number.
  Status create_order(const std::string& bag_path, const OrderSpec& spec, size_t* order_number);
  // Closes every bag but the structural one, whose orders stay (they are the
  // table's own and must be maintained).
  void close_other_bags();

  size_t order_count() const { return orders_.size(); }
  // Orders are numbered from 1: the structural bag's tags, then other bags' in
  // the order they were opened.
  Order* order(size_t number);
  // 0 when no order has that tag name (case ignored).
  size_t find_order(std::string_view tag) const;
  const std::string& structural_path() const;

  // The key a record has in the order, and whether it belongs there (FOR).
  // The program-wide settings keys are computed under, as they are now.
  const expr::EvalSettings& eval_settings();
  Status key_of(Order& o, uint32_t recno, std::string_view bytes, std::string* key, bool* included);
  Status key_in(Order& o, const RecordAdapter& ctx, const expr::EvalSettings& es, std::string* key,
                bool* included);
  // An NTX order's key of the value its expression gives (ntx/key_text.h).
  Status ntx_key_of(Order& o, const RecordAdapter& ctx, const expr::EvalSettings& es, std::string* key);
  // Rebuilds the structural bag from its own tag definitions: a fresh file, every
  // tag built from the records. Needs the table open exclusively; refused, with
  // nothing changed, when a tag cannot be evaluated by the engine.
  Status reindex();

  // Picks up other writers' changes to the bags (and binds their tags again when
  // tags came or went). A bag left mid-change by a writer that stopped (its
  // counter odd, nobody holding the header lock) is repaired first when this
  // table may write, and is an error naming it when it may not.
  Status refresh();
  // A change to the bags: under the table's header lock (appenders hold it
  // already; other writers take it here), with the bags' counters marking the
  // change as under way until end_change. A bag a writer left mid-change is
  // repaired here first (bag_repair.cpp).
  Status begin_change(bool header_held);
  // `finished` false leaves the mark: the next writer repairs the bags.
  void end_change(bool finished);
  // A change of ours is under way: the bags' pages are ours to read as they are.
  bool changing() const { return change_open_; }

  // The structural bag could not be read when the table opened (it is damaged):
  // the table opens with no orders of it, so that its records can be had, every
  // write is refused until the bag is repaired, and asking for an order gives
  // this error, which names the bag.
  void set_unreadable(Status why) {
    // Index messages lead with their file, which the status names already.
    const std::string lead = why.file + ": ";
    if (why.text.compare(0, lead.size(), lead) == 0) why.text.erase(0, lead.size());
    unreadable_ = std::move(why);
  }
  const Status& unreadable() const { return unreadable_; }

  // For a shared table without a structural bag: before each write, look
  // whether another user has started one (the table's header mark) and open it.
  void watch_for_structural_bag(std::string path) { watched_bag_ = std::move(path); }

  Status check_writable() override;
  Status sync_bags(bool end_session) override;
  Status write_back_views() override;
  Status on_append(uint32_t recno, const table::RecordView& rec) override;
  Status on_update(uint32_t recno, const table::RecordView& before, const table::RecordView& after) override;
  Status before_append(uint32_t recno) override;
  void after_append(bool counted) override;
  Status before_update(uint32_t recno, const table::RecordView& before, const table::RecordView& after) override;
  void end_update(bool finished) override;
  void hold_change() override;
  Status release_change() override;

  table::Table& table() { return table_; }
  const std::string& alias() const { return alias_; }
  void set_alias(std::string alias) { alias_ = std::move(alias); }

 private:
  // An index file of the table: a compound bag, or an NTX file (ntx set, bag
  // null). Both carry the same change and session marks (cdx/page_store.h,
  // ntx/page_store.h), so a change, its repair and the end of a session treat
  // them alike through the members below (index_files.cpp).
  struct OpenBag {
    std::string path;
    bool structural;
    std::unique_ptr<cdx::Bag> bag;
    // A read-only open's own copy of the bag, built in memory from the records
    // while the one on disk waits for a writer to mend it (its orders read this).
    std::unique_ptr<cdx::Bag> memory;
    std::unique_ptr<ntx::IndexFile> ntx, ntx_memory;
    cdx::Bag* active() const { return memory ? memory.get() : bag.get(); }
    ntx::IndexFile* active_ntx() const { return ntx_memory ? ntx_memory.get() : ntx.get(); }
    const void* active_file() const { return ntx ? static_cast<const void*>(active_ntx()) : active(); }
    bool marked() const;
    uint32_t session_mark() const;
    cdx::Status set_session_mark(uint32_t session);
    cdx::Status begin_change(bool* unfinished);
    cdx::Status end_change();
    void abandon_change();
    cdx::Status sync();
    io::File& file();
    bool remote();
    // Forgets cached pages: a dead writer's changes are not in them.
    void drop_cache();
  };
  Status open_ntx(const std::string& path, std::unique_ptr<ntx::IndexFile>* out);
  Status build_ntx(const std::string& path, const OrderSpec& spec);
  Status bind_ntx(OpenBag& b);
  // Whether a bag on disk was left unfinished: a change mark with no writer
  // holding the header lock, or the mark of a session that ended without
  // closing. A writable open mends it; a read-only one reads a copy it builds
  // in memory until a writer has.
  Status check_bag(OpenBag& b);
  Status build_in_memory(OpenBag& b);
  void bind(OpenBag& b);
  void rebind_all();
  Status compile_spec(const OrderSpec& spec, Order* bound, const std::string& file);
  Status build_tag(cdx::Bag& bag, const OrderSpec& spec);
  // The keys of every counted record in a bound order.
  Status gather_keys(Order& bound, const std::string& bag_path, cdx::KeySet* keys);
  Status refresh_bags();
  Status repair_bag(OpenBag& b);
  Status rebuild_bag(OpenBag& b);
  // Refuses a change whose inserts could take a bag past the size limit (see
  // cdx::Bag::check_room_for_inserts): an append's into every tag, an
  // update's into the tags whose keys it changes.
  Status check_room_for_append();
  Status check_room_for_update(uint32_t recno, std::string_view before, std::string_view after);
  Status create_bag(const std::string& path, bool structural);
  Status create_ntx_order(const std::string& path, const OrderSpec& spec, size_t* order_number);
  // Forgets an open index file (it is about to be replaced).
  void close_bag(const std::string& path);
  Status replace_unique(Order& o, const std::string& key, uint32_t skip);
  Status adopt_structural_bag();

  table::Table& table_;
  std::string alias_;
  std::vector<OpenBag> bags_;
  std::vector<Order> orders_;
  std::string watched_bag_;  // empty unless watching for a structural bag
  Status unreadable_;        // set_unreadable()
  std::optional<HeaderLock> change_lock_;  // taken by begin_change itself
  WrittenKeys written_;  // forgotten whenever the orders are bound again
  // The keys of the table's blank record in every order, and the date
  // settings they were computed under: each blank append has them again.
  struct BlankKeys {
    bool known = false;
    std::vector<std::string> keys;
    std::vector<char> included;
    std::string date_format;
    int epoch = 0;
  };
  BlankKeys blank_keys_;  // forgotten with written_
  // The program's date settings as keys see them (eval_settings()).
  expr::EvalSettings eval_settings_;
  // Held changes (hold_change): how deep, whether a part failed, and the old
  // keys an update left for the next append to take over (a blank record's
  // keys, moved to the next blank record) or for release_change to remove.
  struct PendingRemoval {
    cdx::Tag* tag = nullptr;
    cdx::Bag* bag = nullptr;
    std::string key;
    uint32_t recno = 0;
  };
  int change_holds_ = 0;
  bool held_unfinished_ = false;
  // The first pending_count_ are live; the rest keep their keys' buffers for
  // the next ones, as one comes and goes with every append.
  std::vector<PendingRemoval> pending_;
  size_t pending_count_ = 0;
  bool change_open_ = false;
};

// True for a name a tag may have: 1 to 10 letters, digits or "_", not starting
// with a digit.
bool valid_tag_name(std::string_view name);

}  // namespace ace::order
