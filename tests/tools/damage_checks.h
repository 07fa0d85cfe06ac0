// The promises the tool and the engine make about a damaged table, checked on
// one table with its memo file and bag, for the seeded damage campaign and the
// fuzz target that opens whole tables:
//   - info, verify and dump (by record and by each tag) change no byte;
//   - verify exits 0, 1 or 2, and when it finds nothing the readers agree: the
//     engine reads every record and memo, would write the table, and walks
//     every order both ways through the C interface with no error and no
//     record met twice; dump succeeds, by record and by every tag;
//   - whatever the damage, a walk through an order through the C interface
//     ends in an error or meets every record the tag holds once (all of them
//     for a tag with no FOR condition that is not unique);
//   - reindex, where it succeeds, changes only the bag (every record and memo
//     reads as before) and keeps every tag a readable directory named;
//   - compact, where it succeeds, leaves every record and memo reading as
//     before, and it refuses whenever a memo could not be read.
// Each broken promise is a line in Figures::broken.
#pragma once

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ace32.h"
#include "ace32_errors.h"
#include "commands.h"
#include "dbf/record.h"
#include "engine_access.h"
#include "order/order_layer.h"

namespace damage_checks {

namespace fs = std::filesystem;

struct Figures {
  int cases = 0;
  std::map<std::string, int> verify, reindex, compact;  // by exit code, as "0", "1", "2"
  std::vector<std::string> broken;
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spill(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every file of the folder and its bytes.
inline std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().filename().string()] = slurp(e.path());
  return out;
}

inline int tool(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::ostringstream o, e;
  const int code = dbfcheck::run_dbfcheck(args, o, e);
  if (out) *out = o.str();
  return code;
}

// What the table holds as the engine reads it: each record with its memo
// pointers left out and its memos' texts put in. `whole` is false when a
// record or a memo that is not null could not be read.
struct Contents {
  bool opened = false;
  bool whole = true;
  std::vector<std::string> records;
  bool operator==(const Contents& o) const { return opened == o.opened && whole == o.whole && records == o.records; }
  bool operator!=(const Contents& o) const { return !(*this == o); }
};

inline Contents contents_of(const std::string& table) {
  Contents c;
  dbfcheck::detach_index_upkeep();
  std::unique_ptr<dbfcheck::Table> t;
  if (!dbfcheck::open_table(table, false, true, &t).ok()) return c;
  uint32_t n = 0;
  if (!t->record_count(&n).ok()) return c;
  c.opened = true;
  const ace::dbf::TableHeader& h = t->header();
  std::string rec, memo;
  for (uint32_t r = 1; r <= n; ++r) {
    if (!t->read_record(r, &rec).ok()) {
      c.whole = false;
      c.records.push_back("?");
      continue;
    }
    std::string line = rec;
    for (const auto& f : h.fields) {
      if (!f.is_memo()) continue;
      line.replace(f.offset, f.length, f.length, '\0');
      if (ace::dbf::is_null(h, rec, f)) continue;
      if (t->read_memo(ace::dbf::memo_block(h, rec, f), &memo).ok()) {
        line += "|" + memo;
      } else {
        c.whole = false;
        line += "|?";
      }
    }
    c.records.push_back(line);
  }
  return c;
}

// The tags a readable bag names.
inline std::vector<std::string> tags_of(const std::string& bag) {
  std::vector<std::string> out;
  std::unique_ptr<ace::cdx::Bag> b;
  if (dbfcheck::file_exists(bag) && dbfcheck::open_bag(bag, &b).ok())
    for (const auto& t : b->tags()) out.push_back(t->name());
  return out;
}

// Every order walked through the C interface, down and up: "" when each walk
// ends without an error and meets no record twice, else what went wrong. With
// `damaged`, a walk may end in an error, but one that ends without has met no
// record twice and, through a tag of `whole_tags` (tags that hold every
// record: no FOR condition, not unique, as the table was made), every record:
// passing one over silently is wrong whatever the damage.
inline std::string walk_orders(const std::string& table, bool damaged = false,
                               const std::set<std::string>& whole_tags = {}) {
  ACE_HANDLE h = 0;
  if (ace_open_table(table.c_str(), nullptr, ACE_TABLE_CDX, 0, &h) != ACE_OK) return "the C interface cannot open it";
  std::string wrong;
  uint16_t orders = 0;
  ace_order_count(h, &orders);
  uint32_t count = 0;
  ace_record_count(h, &count);
  for (uint16_t o = 0; o <= orders && wrong.empty(); ++o) {
    if (ace_set_order(h, o) != ACE_OK) {
      if (!damaged) wrong = "order " + std::to_string(o) + " cannot be set";
      break;
    }
    for (int down = 1; down >= 0 && wrong.empty(); --down) {
      std::set<uint32_t> met;
      ACE_RESULT r = down ? ace_go_top(h) : ace_go_bottom(h);
      for (uint32_t steps = 0; r == ACE_OK && steps <= count + 1; ++steps) {
        uint16_t end = 0;
        (down ? ace_at_eof(h, &end) : ace_at_bof(h, &end));
        if (end) break;
        uint32_t recno = 0;
        ace_recno(h, &recno);
        if (!met.insert(recno).second) {
          wrong = "order " + std::to_string(o) + " meets record " + std::to_string(recno) + " twice";
          break;
        }
        r = ace_skip(h, down ? 1 : -1);
      }
      if (wrong.empty() && r != ACE_OK && !damaged) wrong = "order " + std::to_string(o) + ": error " + std::to_string(r);
      char name[16];
      uint32_t name_len = sizeof name;
      const bool whole = o > 0 && ace_order_name(h, o, name, &name_len) == ACE_OK &&
                         whole_tags.count(std::string(name, name_len));
      if (damaged && wrong.empty() && r == ACE_OK && whole && met.size() != count)
        wrong = "order " + std::to_string(o) + " passes over " + std::to_string(count - met.size()) +
                " record(s) without an error";
    }
  }
  ace_close_table(h);
  return wrong;
}

// The engine's answer to whether it would write the table, as a program opens it.
inline bool engine_writes(const std::string& table) {
  ace::order::register_order_layer();
  std::unique_ptr<dbfcheck::Table> t;
  ace::Status s = dbfcheck::open_table(table, false, true, &t);
  if (s.ok() && t->index_maintainer()) s = t->index_maintainer()->check_writable();
  t.reset();
  dbfcheck::detach_index_upkeep();
  return s.ok();
}

inline void copy_folder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from))
    if (e.is_regular_file()) fs::copy_file(e.path(), to / e.path().filename());
}

// Checks the table `name` in `dir` (its companions beside it); `work` is a
// folder the repairs may use. `label` goes into every line of Figures::broken.
// `whole_tags`: the tags that, undamaged, hold every record.
inline void check_table(const fs::path& dir, const std::string& name, const fs::path& work, const std::string& label,
                        Figures* f, const std::set<std::string>& whole_tags = {}) {
  ++f->cases;
  auto broke = [&](const std::string& what) { f->broken.push_back(label + ": " + what); };
  const std::string table = (dir / name).string();
  const std::string bag = dbfcheck::bag_path(table);
  const auto before = files_of(dir);
  const Contents contents = contents_of(table);

  tool({"info", table});
  std::string report;
  const int verify = tool({"verify", table}, &report);
  ++f->verify[std::to_string(verify)];
  if (verify < 0 || verify > 2) broke("verify exits " + std::to_string(verify));
  const int dump = tool({"dump", table});
  const std::vector<std::string> tags = tags_of(bag);
  std::map<std::string, int> by_tag;
  for (const auto& t : tags) by_tag[t] = tool({"dump", table, "--tag", t});
  if (files_of(dir) != before) broke("a command that only reads changed a file");

  if (verify == 0) {
    if (!contents.opened || !contents.whole) broke("verify found nothing, but a record or memo cannot be read");
    if (dump != 0) broke("verify found nothing, but dump exits " + std::to_string(dump));
    for (const auto& [t, code] : by_tag)
      if (code != 0) broke("verify found nothing, but dump --tag " + t + " exits " + std::to_string(code));
    if (!engine_writes(table)) broke("verify found nothing, but the engine refuses to write the table");
    const std::string walk = walk_orders(table);
    if (!walk.empty()) broke("verify found nothing, but " + walk);
    if (files_of(dir) != before) broke("reading through the C interface changed a file");
  }

  // Whatever the damage, a walk either fails or meets each record once.
  copy_folder(dir, work);
  const std::string walked = walk_orders((work / name).string(), true, whole_tags);
  if (!walked.empty() && walked != "the C interface cannot open it") broke(walked);

  // The repairs, each on a copy of its own.
  copy_folder(dir, work);
  const std::string copy = (work / name).string();
  const int reindex = tool({"reindex", copy});
  ++f->reindex[std::to_string(reindex)];
  if (reindex == 0) {
    if (contents_of(copy) != contents) broke("reindex changed what the records read");
    const auto after = files_of(work);
    // Names compared as Windows does, whose bag_path may spell the bag's otherwise.
    auto lower = [](std::string n) {
      for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return n;
    };
    const std::string bag_name = lower(fs::path(bag).filename().string());
    for (const auto& [file, bytes] : before) {
      if (lower(file) == bag_name) continue;
      const auto now = after.find(file);
      if (now == after.end() || now->second.compare(bytes) != 0) broke("reindex changed " + file);
    }
    if (tags_of(dbfcheck::bag_path(copy)).size() < tags.size()) broke("reindex lost a tag");
  }
  copy_folder(dir, work);
  const int compact = tool({"compact", copy});
  ++f->compact[std::to_string(compact)];
  if (compact == 0) {
    if (!contents.opened) broke("compact went ahead on a table the engine cannot read");
    else if (!contents.whole) broke("compact went ahead though a record or memo cannot be read");
    else if (contents_of(copy) != contents) broke("compact changed what the records read");
  }
  fs::remove_all(work);
}

// Three files in one input, for the fuzz target and its seeds: "ACEF", then
// for the table, its memo file and its bag each a 32-bit little-endian length
// and the bytes.
inline std::string pack(const std::string& dbf, const std::string& memo, const std::string& bag) {
  std::string out = "ACEF";
  for (const std::string* p : {&dbf, &memo, &bag}) {
    const auto n = static_cast<uint32_t>(p->size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(n >> (8 * i)));
    out += *p;
  }
  return out;
}

inline bool unpack(const uint8_t* data, size_t size, std::string* dbf, std::string* memo, std::string* bag) {
  if (size < 4 || std::string(reinterpret_cast<const char*>(data), 4) != "ACEF") return false;
  size_t at = 4;
  for (std::string* p : {dbf, memo, bag}) {
    if (at + 4 > size) return false;
    const uint32_t n = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                       uint32_t(data[at + 3]) << 24;
    at += 4;
    const size_t take = n < size - at ? n : size - at;
    p->assign(reinterpret_cast<const char*>(data + at), take);
    at += take;
  }
  return true;
}

}  // namespace damage_checks
