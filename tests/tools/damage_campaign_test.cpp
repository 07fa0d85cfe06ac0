// A seeded campaign of damage across a table's files: copies of two tables
// (one the engine wrote, with memos and three tags over several pages, and a
// sample table of another writer) get one to three mutations each (bits
// flipped, bytes set, a stretch cleared, a file cut short) in the table, its
// memo file or its bag, and every promise of damage_checks.h is checked on
// each. The same seeds give the same cases on every run; the figures are
// printed. DAMAGE_CAMPAIGN="FIRST_SEED CASES" in the environment runs others.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>

#include "damage_checks.h"
#include "dbfcheck_run.h"

using dbfchecktest::ScratchDir;
namespace dc = damage_checks;
namespace dbf = ace::dbf;

#ifndef CAMPAIGN_CASES
#define CAMPAIGN_CASES 100
#endif

namespace {

struct Base {
  std::string table;                // its file name
  std::vector<std::string> files;   // table, memo file, bag
  std::set<std::string> whole_tags;  // tags with no FOR condition, not unique
};

// 400 records, most with a memo (some long), some deleted; tags NAME (upper
// case), AMOUNT (descending, FOR AMOUNT > 10) and ID (unique).
void make_engine_table(const std::string& dir) {
  ace::order::register_order_layer();
  std::vector<dbf::FieldDesc> fields(4);
  fields[0].name = "NAME", fields[0].type = dbf::FieldType::Character, fields[0].length = 12;
  fields[1].name = "AMOUNT", fields[1].type = dbf::FieldType::Numeric, fields[1].length = 8, fields[1].decimals = 2;
  fields[2].name = "ID", fields[2].type = dbf::FieldType::Integer;
  fields[3].name = "NOTE", fields[3].type = dbf::FieldType::Memo;
  ace::table::CreateOptions co;
  co.visual_foxpro = true;
  co.structural_cdx = true;
  ace::table::OpenOptions oo;
  oo.exclusive = true;
  std::unique_ptr<dbfcheck::Table> t;
  ASSERT_TRUE(dbfcheck::Table::create(dir + "/e.dbf", fields, co, oo, &t).ok());
  auto& orders = ace::order::orders_of(*t);
  size_t n = 0;
  ASSERT_TRUE(orders.create_order("", {"NAME", "UPPER(NAME)", "", false, false}, &n).ok());
  ASSERT_TRUE(orders.create_order("", {"AMOUNT", "AMOUNT", "AMOUNT > 10", false, true}, &n).ok());
  ASSERT_TRUE(orders.create_order("", {"ID", "ID", "", true, false}, &n).ok());
  std::mt19937 rng(7);
  const dbf::TableHeader& h = t->header();
  for (uint32_t r = 1; r <= 400; ++r) {
    std::string rec = dbf::blank_record(h);
    dbf::put_text(h, &rec, h.fields[0], "name" + std::to_string(rng() % 1000));
    dbf::put_number(h, &rec, h.fields[1], static_cast<double>(rng() % 10000) / 100.0);
    dbf::put_number(h, &rec, h.fields[2], r);
    if (r % 3 != 0) {
      uint32_t block = 0;
      const std::string text = "note " + std::to_string(r) + std::string(rng() % (r % 17 == 0 ? 900 : 60), 'x');
      ASSERT_TRUE(t->write_memo(text, 0, &block).ok());
      dbf::put_memo_block(h, &rec, h.fields[3], block);
    }
    if (r % 11 == 0) rec[0] = static_cast<char>(dbf::kDeletedFlag);
    uint32_t recno = 0;
    ASSERT_TRUE(t->append(rec, &recno).ok());
  }
  t.reset();
  dbfcheck::detach_index_upkeep();
}

// One mutation of one file: where and how, from the case's own generator.
void mutate(std::string* bytes, size_t header_bytes, std::mt19937& rng) {
  if (bytes->empty()) return;
  // A third of the blows land in the file's header, where the structure is.
  const size_t span = rng() % 3 == 0 ? std::min(bytes->size(), header_bytes) : bytes->size();
  const size_t at = rng() % span;
  switch (rng() % 10) {
    case 0: case 1: case 2: case 3: case 4:
      (*bytes)[at] = static_cast<char>((*bytes)[at] ^ (1u << (rng() % 8)));
      break;
    case 5: case 6:
      (*bytes)[at] = static_cast<char>(rng());
      break;
    case 7:  // a stretch cleared, as a lost sector leaves it
      for (size_t i = at & ~size_t(511); i < bytes->size() && i < (at & ~size_t(511)) + 512; ++i) (*bytes)[i] = 0;
      break;
    case 8:  // a file cut short
      bytes->resize(at);
      break;
    default: {  // a 32-bit field set to something near or far
      const uint32_t v = rng() % 2 ? rng() % 4096 : static_cast<uint32_t>(rng());
      for (int i = 0; i < 4 && at + i < bytes->size(); ++i) (*bytes)[at + i] = static_cast<char>(v >> (8 * i));
    }
  }
}

std::string figures_line(const std::map<std::string, int>& by_code) {
  std::string out;
  for (const auto& [code, n] : by_code) out += (out.empty() ? "" : ", ") + std::to_string(n) + " exit " + code;
  return out;
}

TEST(DamageCampaign, EveryPromiseHoldsOnDamagedCopies) {
  ScratchDir dir("campaign");
  const std::string bases_dir = dir.path("bases");
  std::filesystem::create_directories(bases_dir);
  make_engine_table(bases_dir);
  for (const char* f : {"calls.dbf", "calls.FPT", "calls.CDX"}) {
    const auto to = std::filesystem::path(bases_dir) / f;
    std::filesystem::copy_file(std::filesystem::path(FIXTURE_DIR) / f, to);
    // The fixtures are read-only; Windows would keep the copies from being written or removed.
    std::filesystem::permissions(to, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  }
  const Base bases[] = {{"e.dbf", {"e.dbf", "e.fpt", "e.cdx"}, {"NAME"}},
                        {"calls.dbf", {"calls.dbf", "calls.FPT", "calls.CDX"}, {"CALL_ID", "CONTACT_ID"}}};

  // A longer campaign, for figures: DAMAGE_CAMPAIGN="FIRST_SEED CASES". By
  // default also the seeds longer runs found promises broken by (a clean
  // verify of a table the engine would not write; a walk meeting a record
  // twice), each before its fix.
  int first = 1, cases = CAMPAIGN_CASES;
  std::vector<int> seeds;
  if (const char* env = std::getenv("DAMAGE_CAMPAIGN")) std::sscanf(env, "%d %d", &first, &cases);
  else seeds = {1036, 1229, 2103, 2195};
  for (int s = first; s < first + cases; ++s) seeds.push_back(s);
  dc::Figures figures;
  const std::string one = dir.path("case"), work = dir.path("work");
  for (int seed : seeds) {
    std::mt19937 rng(static_cast<uint32_t>(seed));
    const Base& base = bases[seed % 3 == 0 ? 1 : 0];
    dc::copy_folder(bases_dir, one);
    std::string label = "seed " + std::to_string(seed) + " (" + base.table;
    const int blows = 1 + static_cast<int>(rng() % 3);
    for (int b = 0; b < blows; ++b) {
      // The table and the bag twice as often as the memo file.
      const size_t which = std::vector<size_t>{0, 0, 1, 2, 2}[rng() % 5];
      const std::string path = one + "/" + base.files[which];
      std::string bytes = dc::slurp(path);
      // Headers: the table's first 32 bytes and field list, the memo file's
      // first block, the bag's file header and directory.
      const size_t header = which == 0 ? 32 + 32 * 8 : which == 1 ? 512 : 1536;
      mutate(&bytes, header, rng);
      dc::spill(path, bytes);
      label += std::string(b ? ", " : ": ") + base.files[which];
    }
    dc::check_table(one, base.table, work, label + ")", &figures, base.whole_tags);
  }
  ace_exit();
  std::printf("damage campaign: %d cases; verify %s; reindex %s; compact %s; %zu promise(s) broken\n", figures.cases,
              figures_line(figures.verify).c_str(), figures_line(figures.reindex).c_str(),
              figures_line(figures.compact).c_str(), figures.broken.size());
  for (const auto& b : figures.broken) ADD_FAILURE() << b;
}

}  // namespace
