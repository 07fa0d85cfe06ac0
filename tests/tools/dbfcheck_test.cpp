// The four commands on the sample tables, on damaged copies of them and on
// tables and indexes the engine writes.
#include <gtest/gtest.h>

#include "dbf/julian.h"
#include "dbfcheck_run.h"
#include "engine_access.h"
#include "order/order_layer.h"
#include "table/journal.h"

using dbfchecktest::run_tool;
using dbfchecktest::read_file;
using dbfchecktest::has;
using dbfchecktest::Outcome;
using dbfchecktest::ScratchDir;
using dbfchecktest::write_file;

namespace dbf = ace::dbf;
namespace cdx = ace::cdx;

namespace {

// Reads four bytes at `at` as a little-endian unsigned number. Each byte goes through uint8_t
// first, so a char above 0x7F does not sign-extend into the higher bytes. For example, bytes 10 00
// 00 00 give 16. The tests use it on the record count at offset 4.
uint32_t le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
// Writes v low byte first over four bytes that already exist in *b, so b must already hold at
// least at + 4 bytes. For example, 0x00FFFFFF is written as FF FF FF 00.
void put_le32(std::string* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<char>(v >> (8 * i));
}

// Column `index` of every CSV row but the header (0 is _deleted).
std::vector<std::string> column(const std::string& csv, size_t index) {
  // Starts with one empty row so the first cell has a row to join. Each CRLF outside quotes closes
  // the current row and opens the next one.
  std::vector<std::vector<std::string>> rows(1);
  std::string cell;
  bool quoted = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      // Inside quotes, a doubled quote stands for one literal quote, and the second quote is
      // skipped. Any other byte, a CR LF included, stays in the cell, so quoted memo text with
      // line breaks stays in one cell.
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') cell += csv[++i];
      else if (c == '"') quoted = false;
      else cell += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(cell), cell.clear();
    } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
      // Only a CR followed by LF ends a row; a lone CR or LF is kept as cell text. The row's last
      // cell is pushed here, because no comma follows it.
      rows.back().push_back(cell), cell.clear();
      rows.emplace_back();
      ++i;
    } else {
      cell += c;
    }
  }
  // Expects text that ends in CRLF: that final break leaves an empty row, which is dropped here.
  // Text that ends otherwise loses its last row.
  rows.pop_back();  // after the last CRLF
  std::vector<std::string> out;
  // Row 0 is the header and is skipped. A row too short for `index` yields "?", so the mismatch
  // shows up in the compared vector rather than as an out-of-range read.
  for (size_t r = 1; r < rows.size(); ++r) out.push_back(index < rows[r].size() ? rows[r][index] : "?");
  return out;
}

// One sample table per case: the companion files to copy beside it, the exit code verify must
// give, text that info must print for the version byte, and the exit code reindex must give.
struct FixtureCase {
  const char* table;
  std::vector<const char*> companions;
  int verify_code;
  const char* version;
  int reindex_code;  // 2 for tables without a structural index to rebuild
};

// The table by its name, as the test's value.
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.table; }

class Fixture : public ::testing::TestWithParam<FixtureCase> {};

// The database container of the sample tables, as three companions.
#define DBC "FOXPRO-DB-TEST.DBC", "FOXPRO-DB-TEST.DCT", "FOXPRO-DB-TEST.DCX"

// Runs info, dump, verify and reindex on a scratch copy. dump runs before reindex so its output
// can later show that a rebuild left every record as it was.
TEST_P(Fixture, InfoDumpAndVerify) {
  const FixtureCase& c = GetParam();
  ScratchDir dir(std::string("fx_") + c.table);
  dir.copy_fixture(c.table);
  for (const char* f : c.companions) dir.copy_fixture(f);
  const std::string t = dir.path(c.table);

  Outcome info = run_tool({"info", t});
  EXPECT_EQ(info.code, 0) << info.err;
  EXPECT_TRUE(has(info.out, c.version)) << info.out;

  Outcome dump = run_tool({"dump", t});
  EXPECT_EQ(dump.code, 0) << dump.err;
  // rfind with position 0 only matches at the start, so this checks that the CSV opens with the
  // _deleted header column.
  EXPECT_EQ(dump.out.rfind("_deleted,", 0), 0u);
  // The code page is reported on the error stream, which keeps the output stream pure CSV.
  EXPECT_TRUE(has(dump.err, "code page 1252"));

  Outcome verify = run_tool({"verify", t});
  EXPECT_EQ(verify.code, c.verify_code) << verify.out << verify.err;

  Outcome reindex = run_tool({"reindex", t});
  EXPECT_EQ(reindex.code, c.reindex_code) << reindex.out << reindex.err;
  // After a successful rebuild, verify must pass and dump must match its earlier output byte for
  // byte. Exit code 2 must instead name the missing structural index.
  if (reindex.code == 0) {
    Outcome again = run_tool({"verify", t});
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(run_tool({"dump", t}).out, dump.out);
  } else {
    EXPECT_TRUE(has(reindex.err, "no structural index")) << reindex.err;
  }
}

// The name generator turns each non-alphanumeric character into '_', because test names may hold
// only letters, digits and underscores; "calls.dbf", for example, becomes calls_dbf.
INSTANTIATE_TEST_SUITE_P(
    Samples, Fixture,
    ::testing::Values(
        FixtureCase{"calls.dbf", {"calls.CDX", "calls.FPT"}, 0, "0x30 (Visual FoxPro)", 0},
        // Keys of these name columns by the long names of their database container.
        FixtureCase{"contacts.dbf", {"contacts.CDX", "contacts.FPT", DBC}, 0, "0x30", 0},
        FixtureCase{"setup.dbf", {"setup.CDX"}, 0, "0x30", 0},
        FixtureCase{"types.dbf", {"types.CDX", DBC}, 0, "0x30", 0},
        FixtureCase{"FOXPRO-DB-TEST.DBC", {"FOXPRO-DB-TEST.DCT", "FOXPRO-DB-TEST.DCX"}, 0, "0x30", 0},
        FixtureCase{"dbase_03.dbf", {}, 0, "0x03", 2},
        FixtureCase{"dbase_83.dbf", {"dbase_83.dbt"}, 0, "0x83 (dBASE III with DBT memo)", 2},
        FixtureCase{"dbase_8b.dbf", {"dbase_8b.dbt"}, 0, "0x8B", 2},
        FixtureCase{"dbase_f5.dbf", {"dbase_f5.fpt"}, 0, "0xF5", 2},
        // Its header announces a structural index that was never shipped with it.
        FixtureCase{"dbase_30.dbf", {"dbase_30.fpt"}, 1, "0x30", 2}),
    [](const auto& p) {
      std::string n = p.param.table;
      for (char& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// For each of the four commands, a path that does not exist and a text file that is not a table
// both give exit code 2 with a message; for the missing file, the message must name it.
TEST(Errors, MissingFileNotATableAndUnknownTag) {
  ScratchDir dir("errors");
  dir.copy_fixture("contacts.dbf");
  dir.copy_fixture("contacts.CDX");
  dir.copy_fixture("contacts.FPT");
  write_file(dir.path("notes.txt"), "this is not a table\n");
  for (const char* cmd : {"info", "dump", "verify", "reindex"}) {
    Outcome missing = run_tool({cmd, dir.path("nothing.dbf")});
    EXPECT_EQ(missing.code, 2) << cmd;
    EXPECT_TRUE(has(missing.err, "nothing.dbf")) << missing.err;
    Outcome text = run_tool({cmd, dir.path("notes.txt")});
    EXPECT_EQ(text.code, 2) << cmd;
    EXPECT_FALSE(text.err.empty()) << cmd;
  }
  // An unknown tag gives exit code 2 and writes nothing to the output stream, so no partial CSV
  // appears.
  Outcome tag = run_tool({"dump", dir.path("contacts.dbf"), "--tag", "NOSUCH"});
  EXPECT_EQ(tag.code, 2);
  EXPECT_TRUE(has(tag.err, "no tag NOSUCH"));
  EXPECT_TRUE(tag.out.empty());
}

// Column 1 is the table's first field, after _deleted. Each tag must give its own record order on
// the same five records.
TEST(Dump, TagOrder) {
  ScratchDir dir("dump_order");
  for (const char* f : {"contacts.dbf", "contacts.CDX", "contacts.FPT", DBC}) dir.copy_fixture(f);
  Outcome by_id = run_tool({"dump", dir.path("contacts.dbf"), "--tag", "contact_id"});
  Outcome by_type = run_tool({"dump", dir.path("contacts.dbf"), "--tag", "TYPE_ID"});
  ASSERT_EQ(by_id.code, 0) << by_id.err;
  EXPECT_EQ(column(by_id.out, 1), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // Contact types 1, 1, 1, 2, 2: records 2, 4, 5, then 1, 3.
  EXPECT_EQ(column(by_type.out, 1), (std::vector<std::string>{"2", "4", "5", "1", "3"}));
}

// Damaged copies of a sample table: what verify says, and whether reindex mends it.
struct Damage {
  // Names the case, as the test's name and as PrintTo's output.
  const char* name;
  // Changes the scratch copies after they are made and before the first verify.
  std::function<void(ScratchDir&)> harm;
  // Text the first verify must print.
  const char* verify_says;
  int reindex_code;
  // Whether verify passes after reindex. Damage in table fields or in the memo file stays, even
  // when reindex exits 0.
  bool mended;
};

// Opens the bag with the tool's own open_bag. On failure it returns "" and leaves *root as it was;
// otherwise it stores the first tag's root field and returns that tag's name.
std::string root_of_first_tag(const std::string& bag_path, uint32_t* root) {
  std::unique_ptr<cdx::Bag> bag;
  if (!dbfcheck::open_bag(bag_path, &bag).ok()) return "";
  *root = bag->tags().front()->header().root;
  return bag->tags().front()->name();
}

// XORs one byte that lies `at` bytes into the first tag's root page; the root value is used as a
// byte offset into the file. root starts at 0, so a bag that cannot be opened gets the flip at
// file offset `at` instead.
void flip_in_root(ScratchDir& d, size_t at, uint8_t mask) {
  uint32_t root = 0;
  root_of_first_tag(d.path("calls.CDX"), &root);
  std::string b = read_file(d.path("calls.CDX"));
  b[root + at] = static_cast<char>(b[root + at] ^ mask);
  write_file(d.path("calls.CDX"), b);
}

// Every case damages copies of calls.dbf, calls.CDX and calls.FPT. The two index cases flip bits
// in the root page (bit 0x01 at byte 24, bit 0x40 at byte 2), and a rebuild mends both.
const Damage kDamages[] = {
    {"entry_of_a_leaf", [](ScratchDir& d) { flip_in_root(d, 24, 0x01); }, "entry for record", 0, true},
    {"key_count_of_a_leaf", [](ScratchDir& d) { flip_in_root(d, 2, 0x40); }, "tag CALL_ID: damaged index page", 0, true},
    {"memo_pointer_past_the_end",
     [](ScratchDir& d) {
       // Finds the NOTES field's offset within a record. header_length + record_length * 2 is
       // where record 3 starts, since records count from 1, so 16777215 becomes record 3's memo
       // block number.
       dbfcheck::HeaderFacts f;
       dbfcheck::read_header_facts(d.path("calls.dbf"), &f);
       std::string b = read_file(d.path("calls.dbf"));
       const dbf::FieldDesc* notes = nullptr;
       for (const auto& fd : f.header.fields) if (fd.name == "NOTES") notes = &fd;
       put_le32(&b, f.header.header_length + f.header.record_length * 2u + notes->offset, 0x00FFFFFF);
       write_file(d.path("calls.dbf"), b);
     },
     "record 3, field NOTES: memo block 16777215", 0, false},
    {"record_count_larger_than_the_file",
     [](ScratchDir& d) {
       std::string b = read_file(d.path("calls.dbf"));
       // Raises the record count by 5. Verify's message, "record count 21", means the table held
       // 16 records, so the file is too short for the count.
       put_le32(&b, 4, le32(b, 4) + 5);
       write_file(d.path("calls.dbf"), b);
     },
     "record count 21, but the file", 2, false},
    {"truncated_table",
     [](ScratchDir& d) {
       std::string b = read_file(d.path("calls.dbf"));
       // Cutting 400 bytes off the end must leave 14 whole records, as verify's message says.
       write_file(d.path("calls.dbf"), b.substr(0, b.size() - 400));
     },
     "holds only 14 whole record(s)", 2, false},
    {"memo_file_missing", [](ScratchDir& d) { std::filesystem::remove(d.path("calls.FPT")); },
     "cannot open the memo file", 2, false},
    {"deleted_flag",
     [](ScratchDir& d) {
       std::string b = read_file(d.path("calls.dbf"));
       // Puts the byte 'X' (0x58) where verify must report record 5's deleted flag; that flag is
       // neither ' ' nor '*'.
       b[488 + 283 * 4] = 'X';
       write_file(d.path("calls.dbf"), b);
     },
     "record 5: deleted flag is 0x58", 0, false},
};

// Each tag of a bag as "NAME key for unique descending options".
std::vector<std::string> definitions(const std::string& bag_path) {
  // Returns one string per tag: name, key, FOR, unique, descending and options, joined by spaces.
  // An empty FOR gives two spaces in a row, and a bag that cannot be opened gives an empty vector.
  std::unique_ptr<cdx::Bag> bag;
  std::vector<std::string> out;
  if (!dbfcheck::open_bag(bag_path, &bag).ok()) return out;
  for (const auto& d : dbfcheck::tag_definitions(*bag))
    out.push_back(d.spec.name + " " + d.spec.key_expr + " " + d.spec.for_expr + " " + std::to_string(d.spec.unique) +
                  " " + std::to_string(d.spec.descending) + " " + std::to_string(d.options));
  return out;
}

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class Damaged : public ::testing::TestWithParam<Damage> {};

// The first verify must fail with exit code 1 and name the damage. A failed reindex must say why,
// and the last verify passes only for the cases marked as mended.
TEST_P(Damaged, VerifyNamesItAndReindexMendsWhatItCan) {
  const Damage& c = GetParam();
  ScratchDir dir(std::string("damage_") + c.name);
  for (const char* f : {"calls.dbf", "calls.CDX", "calls.FPT"}) dir.copy_fixture(f);
  c.harm(dir);
  const std::string t = dir.path("calls.dbf");

  Outcome before = run_tool({"verify", t});
  EXPECT_EQ(before.code, 1) << before.out << before.err;
  EXPECT_TRUE(has(before.out, c.verify_says)) << before.out;

  Outcome reindex = run_tool({"reindex", t});
  EXPECT_EQ(reindex.code, c.reindex_code) << reindex.out << reindex.err;
  if (c.reindex_code) {
    EXPECT_FALSE(reindex.err.empty());
  }

  Outcome after = run_tool({"verify", t});
  EXPECT_EQ(after.code, c.mended ? 0 : 1) << after.out;
  // Compares the rebuilt tags with the tags of the undamaged sample bag, so the definitions must
  // come back even when the damage was in the bag itself.
  if (c.reindex_code == 0) {
    // The rebuilt tags keep their definitions, the candidate-key mark (0x04) included.
    const auto before_tags = definitions(std::string(FIXTURE_DIR) + "/calls.CDX");
    const auto after_tags = definitions(dir.path("calls.CDX"));
    EXPECT_EQ(after_tags, before_tags);
    // The first 16 characters pin down the first tag's name and key expression.
    EXPECT_EQ(before_tags.front().substr(0, 16), "CALL_ID call_id ");
  }
}

INSTANTIATE_TEST_SUITE_P(Copies, Damaged, ::testing::ValuesIn(kDamages),
                         [](const auto& p) { return std::string(p.param.name); });

// A table and bag the engine writes: four records, one deleted, two of one name.
class EngineTable : public ::testing::Test {
 protected:
  EngineTable() : dir_("engine_table") {}

  // detach_index_upkeep is called before the table is made; the order-layer test calls it again
  // after the engine has maintained tags.
  void SetUp() override {
    dbfcheck::detach_index_upkeep();
    std::vector<dbf::FieldDesc> fields(4);
    fields[0].name = "NAME", fields[0].type = dbf::FieldType::Character, fields[0].length = 10;
    fields[1].name = "AMOUNT", fields[1].type = dbf::FieldType::Numeric, fields[1].length = 8, fields[1].decimals = 2;
    fields[2].name = "BORN", fields[2].type = dbf::FieldType::Date;
    fields[3].name = "NOTE", fields[3].type = dbf::FieldType::Memo;
    ace::table::CreateOptions co;
    co.structural_cdx = true;
    ace::table::OpenOptions oo;
    oo.exclusive = true;
    std::unique_ptr<dbfcheck::Table> t;
    ASSERT_TRUE(dbfcheck::Table::create(table(), fields, co, oo, &t).ok());
    // Records 1 and 3 share the name with byte 0xA4, and record 2 is deleted. Dump shows 0xA4 as
    // UTF-8 C2 A4 under code page 1252, and as C3 B1 with --oem.
    append(*t, "Ca\xA4o", 12.5, 1997, "first, with \"quotes\"", false);
    append(*t, "berta", 700, 1980, "", true);
    append(*t, "Ca\xA4o", -3, 2001, "line one\r\nline two", false);
    append(*t, "abel", 0.25, 1964, "", false);
    // Closes the exclusive table before the bag is replaced and before any command runs.
    t.reset();

    // Tags defined but empty, as a bag whose keys were lost.
    std::unique_ptr<ace::io::File> f;
    // CreateAlways replaces the bag that create made for structural_cdx. The new bag holds only
    // the four tags below, each given an empty KeySet.
    ASSERT_TRUE(ace::io::open_file(dir_.path("people.cdx"), ace::io::Access::ReadWrite, ace::io::Share::Exclusive,
                                   ace::io::Disposition::CreateAlways, &f).ok());
    std::unique_ptr<cdx::Bag> bag;
    ASSERT_TRUE(cdx::Bag::create(std::move(f), true, &bag).ok());
    // The tags are: NAME keyed on UPPER(NAME), AMOUNT descending, LIVE filtered by !DELETED(), and
    // UNAME unique on the raw name.
    add_tag(*bag, "NAME", "UPPER(NAME)", "", 10, cdx::KeyKind::Character, false, false);
    add_tag(*bag, "AMOUNT", "AMOUNT", "", 8, cdx::KeyKind::Binary, false, true);
    add_tag(*bag, "LIVE", "BORN", "!DELETED()", 8, cdx::KeyKind::Binary, false, false);
    add_tag(*bag, "UNAME", "NAME", "", 10, cdx::KeyKind::Character, true, false);
  }

  // Fills the fields by position, with the date always set to June 1 of the year. An empty note
  // writes no memo and leaves the memo field blank, and the deleted flag goes straight into byte
  // 0.
  static void append(dbfcheck::Table& t, const std::string& name, double amount, int year, const std::string& note,
                     bool deleted) {
    const dbf::TableHeader& h = t.header();
    std::string rec = dbf::blank_record(h);
    dbf::put_text(h, &rec, h.fields[0], name);
    dbf::put_number(h, &rec, h.fields[1], amount);
    dbf::put_julian(h, &rec, h.fields[2], dbf::julian_from_ymd(year, 6, 1));
    if (!note.empty()) {
      uint32_t block = 0;
      // A failed ASSERT inside this void helper returns only from append, not from the test that
      // called it.
      ASSERT_TRUE(t.write_memo(note, 0, &block).ok());
      dbf::put_memo_block(h, &rec, h.fields[3], block);
    }
    if (deleted) rec[0] = static_cast<char>(dbf::kDeletedFlag);
    uint32_t recno = 0;
    ASSERT_TRUE(t.append(rec, &recno).ok());
  }

  static void add_tag(cdx::Bag& bag, const char* name, const char* key, const char* for_expr, int len,
                      cdx::KeyKind kind, bool unique, bool descending) {
    cdx::TagSpec s;
    s.name = name, s.key_expr = key, s.for_expr = for_expr, s.key_len = len, s.kind = kind;
    s.unique = unique, s.descending = descending;
    cdx::Tag* tag = nullptr;
    ASSERT_TRUE(bag.create_tag(s, cdx::KeySet{}, &tag).ok());
  }

  std::string table() const { return dir_.path("people.dbf"); }

  // Built in the constructor's initializer list; its destructor removes the folder after the test.
  ScratchDir dir_;
};

// Each file's size beside the 2 GB limit, and the records the table has room
// for, as the table grows (made sparse: its count raised, its file extended).
TEST_F(EngineTable, InfoTellsHowCloseEachFileIsToTheLimit) {
  // Header 161, records of 37 bytes: 58,040,094 fit with the end-of-file mark.
  const uint32_t fit = (2147483647u - 161 - 1) / 37;
  // Extends the file to 161 + count * 37 + 1 bytes (header, records and end-of-file mark),
  // computed in 64 bits, and writes count at offset 4. Returns false if the file cannot be opened
  // or either step fails.
  auto grow_to = [&](uint32_t count) {
    std::unique_ptr<ace::io::File> f;
    if (!ace::io::open_file(table(), ace::io::Access::ReadWrite, ace::io::Share::DenyNone,
                            ace::io::Disposition::OpenExisting, &f).ok())
      return false;
    std::string c(4, '\0');
    put_le32(&c, 0, count);
    return f->truncate(161 + uint64_t(count) * 37 + 1).ok() && f->write_at(4, c.data(), 4).ok();
  };
  Outcome info = run_tool({"info", table()});
  EXPECT_TRUE(has(info.out, "(0.0% of the 2,147,483,647-byte limit), room for " + std::to_string(fit - 4) +
                                " more record(s)"))
      << info.out;
  EXPECT_TRUE(has(info.out, " bytes (0.0% of the 2,147,483,647-byte limit)\nindex")) << "the memo file's";
  EXPECT_TRUE(has(info.out, "4 tag(s), ")) << info.out;
  EXPECT_TRUE(has(info.out, " bytes (0.0% of the 2,147,483,647-byte limit)\n  tag")) << "the bag's";
  // With 4 records, room starts at fit - 4. Growing to fit - 1 leaves room for 1, growing to fit
  // leaves 0, and fit + 100 lies past the limit.
  if (!grow_to(fit - 1)) GTEST_SKIP() << "this system cannot make sparse files past 2 GB";
  info = run_tool({"info", table()});
  EXPECT_TRUE(has(info.out, "(99.9% of the 2,147,483,647-byte limit), room for 1 more record(s)")) << info.out;
  ASSERT_TRUE(grow_to(fit));
  EXPECT_TRUE(has(run_tool({"info", table()}).out, "(99.9% of the 2,147,483,647-byte limit), room for 0 more"));
  ASSERT_TRUE(grow_to(fit + 100));
  EXPECT_TRUE(has(run_tool({"info", table()}).out, "(past the 2,147,483,647-byte limit: read, never grown), room for 0"));
}

// Every tag starts empty, so record 1 is missing from NAME. LIVE's FOR condition excludes deleted
// record 2, so verify must not report it there.
TEST_F(EngineTable, EmptyTagsAreFoundOutAndRebuilt) {
  Outcome before = run_tool({"verify", table()});
  EXPECT_EQ(before.code, 1);
  EXPECT_TRUE(has(before.out, "tag NAME: record 1 is missing")) << before.out;
  EXPECT_FALSE(has(before.out, "tag LIVE: record 2 is missing")) << "the FOR condition leaves it out";

  Outcome reindex = run_tool({"reindex", table()});
  ASSERT_EQ(reindex.code, 0) << reindex.err;
  EXPECT_TRUE(has(reindex.out, "rebuilt 4 tag(s) over 4 record(s)"));
  Outcome after = run_tool({"verify", table()});
  EXPECT_EQ(after.code, 0) << after.out;

  Outcome info = run_tool({"info", table()});
  EXPECT_TRUE(has(info.out, "key        UPPER(NAME)"));
  EXPECT_TRUE(has(info.out, "for        !DELETED()"));

  // Descending, FOR and unique tags each give their own selection and order.
  EXPECT_EQ(column(run_tool({"dump", table(), "--tag", "AMOUNT"}).out, 2),
            (std::vector<std::string>{"700.00", "12.50", "0.25", "-3.00"}));
  // LIVE orders by BORN and leaves out deleted berta (1980). AMOUNT, by contrast, is descending
  // and keeps the deleted 700.00.
  EXPECT_EQ(column(run_tool({"dump", table(), "--tag", "LIVE"}).out, 3),
            (std::vector<std::string>{"1964-06-01", "1997-06-01", "2001-06-01"}));
  // UNAME keeps one record per raw NAME key, so the two records with byte 0xA4 collapse into one.
  // Order follows bytes, so 'C' (0x43) sorts before 'a' (0x61); column 0 shows that berta is
  // deleted.
  const std::string unique = run_tool({"dump", table(), "--tag", "UNAME"}).out;
  EXPECT_EQ(column(unique, 1), (std::vector<std::string>{"Ca\xC2\xA4o", "abel", "berta"}));
  EXPECT_EQ(column(unique, 0), (std::vector<std::string>{"", "", "*"}));
}

// Builds the state of a crashed session: a journal with session 0x5e55 and the record length from
// header bytes 10 and 11, and the bag marked with the same session. Then "abel" is renamed to
// "zora" in the table alone.
TEST_F(EngineTable, DumpByTagReadsABagACrashCaughtAsItsRebuild) {
  ASSERT_EQ(run_tool({"reindex", table()}).code, 0);
  // A session of writers that never closed (its journal left, the bag marked
  // with it), whose last record write reached the disk and whose bag pages did
  // not: "abel" became "zora" behind the NAME tag's back.
  ace::table::JournalState j;
  j.session = 0x5e55;
  std::string dbf = read_file(table());
  j.record_length = uint8_t(dbf[10]) | uint8_t(dbf[11]) << 8;
  ASSERT_TRUE(ace::table::write_journal(table(), &j).ok());
  {
    std::unique_ptr<ace::io::File> f;
    ASSERT_TRUE(ace::io::open_file(dir_.path("people.cdx"), ace::io::Access::ReadWrite, ace::io::Share::Exclusive,
                                   ace::io::Disposition::OpenExisting, &f).ok());
    std::unique_ptr<cdx::Bag> bag;
    ASSERT_TRUE(cdx::Bag::open(std::move(f), &bag).ok());
    ASSERT_TRUE(bag->store().set_session_mark(j.session).ok());
  }
  // rfind finds the last "abel", the name of record 4, the last record.
  const size_t name_of_4 = dbf.rfind("abel");
  ASSERT_NE(name_of_4, std::string::npos);
  dbf.replace(name_of_4, 4, "zora");
  write_file(table(), dbf);
  const std::string bag_before = read_file(dir_.path("people.cdx"));

  Outcome by_name = run_tool({"dump", table(), "--tag", "NAME"});
  EXPECT_EQ(by_name.code, 0) << by_name.err;
  // Under UPPER(NAME) the order is BERTA, the two 0xA4 names, then ZORA. That is the order a
  // rebuild would give, not the stale bag's order.
  EXPECT_EQ(column(by_name.out, 1), (std::vector<std::string>{"berta", "Ca\xC2\xA4o", "Ca\xC2\xA4o", "zora"}));
  // Read as it would be mended, with nothing written.
  EXPECT_EQ(read_file(table()), dbf);
  EXPECT_EQ(read_file(dir_.path("people.cdx")), bag_before);
}

// Dump marks a deleted record with "*" and prints numbers with their two decimals and dates as ISO
// text. A field holding a comma, a quote or CRLF is quoted, with its inner quotes doubled.
TEST_F(EngineTable, DumpMarksDeletedQuotesMemosAndConvertsOemText) {
  Outcome ansi = run_tool({"dump", table()});
  ASSERT_EQ(ansi.code, 0) << ansi.err;
  EXPECT_EQ(ansi.out,
            "_deleted,NAME,AMOUNT,BORN,NOTE\r\n"
            ",Ca\xC2\xA4o,12.50,1997-06-01,\"first, with \"\"quotes\"\"\"\r\n"
            "*,berta,700.00,1980-06-01,\r\n"
            ",Ca\xC2\xA4o,-3.00,2001-06-01,\"line one\r\nline two\"\r\n"
            ",abel,0.25,1964-06-01,\r\n");
  Outcome oem = run_tool({"dump", table(), "--oem"});
  EXPECT_TRUE(has(oem.out, ",Ca\xC3\xB1o,12.50,"));
  EXPECT_TRUE(has(oem.err, "code page 850"));
}

// Reindex first, so every tag is complete. The record appended while upkeep is detached is live,
// so it must be reported missing from all four tags, LIVE included.
TEST_F(EngineTable, RecordsAddedBehindTheIndexAreMissedUntilReindex) {
  ASSERT_EQ(run_tool({"reindex", table()}).code, 0);
  {
    std::unique_ptr<dbfcheck::Table> t;
    ASSERT_TRUE(dbfcheck::open_table(table(), true, false, &t).ok());
    append(*t, "zoe", 1, 2010, "late", false);
  }
  Outcome stale = run_tool({"verify", table()});
  EXPECT_EQ(stale.code, 1);
  for (const char* tag : {"NAME", "AMOUNT", "LIVE", "UNAME"})
    EXPECT_TRUE(has(stale.out, std::string("tag ") + tag + ": record 5 is missing")) << stale.out;
  ASSERT_EQ(run_tool({"reindex", table()}).code, 0);
  EXPECT_EQ(run_tool({"verify", table()}).code, 0);
}

// The orders are created and kept up by the engine's order layer, so verify must pass without a
// reindex. BIG is descending with FOR AMOUNT > 1, so it keeps the deleted record's 5.00 and drops
// -3.00 and 0.25.
TEST_F(EngineTable, TagsTheEngineKeysUpToDateVerify) {
  // Tags built and then maintained by the engine's own order layer.
  ASSERT_EQ(run_tool({"reindex", table()}).code, 0);
  ace::order::register_order_layer();
  {
    std::unique_ptr<dbfcheck::Table> t;
    ASSERT_TRUE(dbfcheck::open_table(table(), true, false, &t).ok());
    auto& orders = ace::order::orders_of(*t);
    size_t n = 0;
    ASSERT_TRUE(orders.create_order("", {"BYDATE", "DTOS(BORN)+NAME", "", false, false}, &n).ok());
    ASSERT_TRUE(orders.create_order("", {"BIG", "AMOUNT", "AMOUNT > 1", false, true}, &n).ok());
    append(*t, "dora", 99, 1990, "kept up", false);
    append(*t, "Ca\xA4o", 5, 1985, "", true);
  }
  dbfcheck::detach_index_upkeep();
  EXPECT_TRUE(has(run_tool({"info", table()}).out, "key        DTOS(BORN)+NAME"));
  Outcome v = run_tool({"verify", table()});
  EXPECT_EQ(v.code, 0) << v.out;
  EXPECT_EQ(column(run_tool({"dump", table(), "--tag", "BIG"}).out, 2),
            (std::vector<std::string>{"700.00", "99.00", "12.50", "5.00"}));
}

// The hard link keeps the old bag's bytes visible under a second name. Reindex must change
// people.cdx yet leave old.cdx as it was, and leave no .new file behind.
TEST_F(EngineTable, ReindexNeverWritesTheOldBag) {
  // A second name for the old bag's file: a rebuild that wrote over it in place
  // would show there. The new bag comes in by a rename, so it keeps the old bytes.
  const std::string bag = dir_.path("people.cdx"), old = dir_.path("old.cdx");
  const std::string before = read_file(bag);
  std::filesystem::create_hard_link(bag, old);
  ASSERT_EQ(run_tool({"reindex", table()}).code, 0);
  EXPECT_EQ(read_file(old), before);
  EXPECT_NE(read_file(bag), before);
  EXPECT_FALSE(std::filesystem::exists(bag + ".new"));
}

// A shared open (first argument false) makes reindex refuse with exit code 2 and leaves the bag
// unchanged, while verify still runs. An exclusive open then keeps verify, dump and reindex out.
TEST_F(EngineTable, ReindexRefusesWhileAnotherHolderHasTheTableOpen) {
  ASSERT_EQ(run_tool({"reindex", table()}).code, 0);
  const std::string bag_before = read_file(dir_.path("people.cdx"));
  std::unique_ptr<dbfcheck::Table> other;
  ASSERT_TRUE(dbfcheck::open_table(table(), false, false, &other).ok());

  Outcome refused = run_tool({"reindex", table()});
  EXPECT_EQ(refused.code, 2);
  EXPECT_TRUE(has(refused.err, "another program has the table open")) << refused.err;
  EXPECT_EQ(read_file(dir_.path("people.cdx")), bag_before);
  // verify shares the table with the other holder.
  Outcome shared = run_tool({"verify", table()});
  EXPECT_EQ(shared.code, 0) << shared.out << shared.err;
  other.reset();

  // A holder of an exclusive open keeps every command out, with an error.
  ASSERT_TRUE(dbfcheck::open_table(table(), true, false, &other).ok());
  for (const char* cmd : {"verify", "dump", "reindex"}) {
    Outcome kept_out = run_tool({cmd, table()});
    EXPECT_EQ(kept_out.code, 2) << cmd << kept_out.out;
    EXPECT_FALSE(kept_out.err.empty()) << cmd;
  }
}

}  // namespace
