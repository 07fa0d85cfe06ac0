// The routines over the "ADS" driver and the real engine, in one process: two work
// areas on one table exclude each other as two programs would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>

#include "ace32.h"
#include "ace32_errors.h"
#include "tables/ace_entries.h"
#include "tables/ads_driver.h"
#include "tables/ads_driver_tables.h"
#include "tables/drivers.h"
#include "tables/driver_catalog.h"
#include "tables/field_arrays.h"
#include "tables/index_building.h"
#include "tables/net_error.h"
#include "tables/net_routines.h"
#include "tables/table_operations.h"
#include "tables/work_area_status.h"
#include "tables/workareas.h"
#include "tables_fixture.h"

// The engine's error header, as text (made by the build from ace32_errors.h).
extern const char* const kAce32ErrorsHeader;

namespace tbltest {
namespace {

namespace fs = std::filesystem;
using tbl::Value;

std::string read_all(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A field of the current record through the engine, as bytes.
std::string engine_text(ACE_HANDLE h, uint16_t field) {
  char buf[256];
  uint32_t length = sizeof buf;
  if (ace_get_string(h, field, buf, &length) != ACE_OK) return "?";
  return std::string(buf, length);
}

class AdsDriver : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    tbl::register_table_driver("ADS", std::make_shared<tbl::AdsTableDriver>([] { return 2; }));
    dir_ = fs::temp_directory_path() /
           ("tables_ads_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path = make_table("clientes");
  }
  void TearDown() override {
    TablesTest::TearDown();
    fs::remove_all(dir_);
  }

  // A shared table of three records in the test's folder: Zoe, Peña (OEM) and Ana,
  // with balances 10.25, 20.5 and 30.75.
  std::string make_table(const std::string& name) {
    const std::string file = (dir_ / (name + ".dbf")).string();
    ACE_HANDLE h = 0;
    EXPECT_EQ(ace_create_table(file.c_str(), nullptr, "NOMBRE,C,10,0;SALDO,N,10,2;ALTA,D;ACTIVO,L;NOTAS,M",
                               ACE_TABLE_CDX, ACE_OPEN_EXCLUSIVE, &h),
              0u);
    const char* names[] = {"Zoe", "Pe\xA4" "a", "Ana"};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ace_append(h), 0u);
      ace_set_string(h, 1, names[i], static_cast<uint32_t>(std::strlen(names[i])));
      ace_set_double(h, 2, 10.25 * (i + 1));
    }
    ace_close_table(h);
    return file;
  }
  std::string in_folder(const std::string& name) const { return (dir_ / name).string(); }

  std::string path;

 private:
  fs::path dir_;
};

TEST_F(AdsDriver, FieldsComeWithTheirTypesAndGoBack) {
  ASSERT_TRUE(tbl::LNETUSE(path));
  EXPECT_EQ(tbl::ALIAS(), "CLIENTES");
  EXPECT_EQ(tbl::INDEXEXT(), ".cdx");
  tbl::DBGOTO(2);
  const Value fields = tbl::ACAMPOSLEE();
  ASSERT_EQ(fields.items().size(), 5u);
  std::string letters;
  for (const auto& f : fields.items()) letters += tbl::VALTYPE(f);
  EXPECT_EQ(letters, "CNDLC");
  EXPECT_EQ(fields.items()[0], Value::character("Pe\xF1" "a      "));
  EXPECT_EQ(fields.items()[1], Value::numeric(20.5));
  ASSERT_TRUE(tbl::LNETRECLOCK());
  auto changed = fields;
  changed.items()[0] = Value::character("Mu\xF1oz");
  changed.items()[2] = Value::date(2455198);
  changed.items()[3] = Value::logical(true);
  changed.items()[4] = Value::character("\xBFnota?");
  EXPECT_TRUE(tbl::ACAMPOSGRABA(changed));
  EXPECT_EQ(tbl::FIELDGET(1), Value::character("Mu\xA4oz     "));
  EXPECT_EQ(tbl::FIELDGET(3), Value::date(2455198));
  EXPECT_EQ(tbl::FIELDGET(5), Value::memo("\xA8nota?"));
  tbl::FIELDPUT(2, Value::character("x"));
  tbl::FIELDPUT(3, Value());
  EXPECT_EQ(error_descriptions(), (std::vector<std::string>{"Data type error", "Data type error"}));
}

TEST_F(AdsDriver, ExclusiveOpenRefusesASecondAreaQuietly) {
  ASSERT_TRUE(tbl::LNETUSE(path, true));
  EXPECT_FALSE(tbl::LNETUSE(path, false, 2.0, std::string("OTRA")));
  EXPECT_TRUE(tbl::NETERR());
  ASSERT_EQ(errors.size(), 2u);
  for (const auto& e : errors) {
    EXPECT_EQ(e.gen_code, plat::EG_OPEN);
    EXPECT_EQ(e.os_code, 32);
    EXPECT_TRUE(e.can_default);
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(log.count("wait 1"), 2);
  // Closed, the table opens again.
  tbl::DBSELECTAREA(Value::character("CLIENTES"));
  tbl::DBCLOSEAREA();
  EXPECT_TRUE(tbl::LNETUSE(path, false, 1.0, std::string("OTRA")));
}

TEST_F(AdsDriver, RecordLocksOfTwoAreasExcludeEachOther) {
  ASSERT_TRUE(tbl::LNETUSE(path, false, 1.0, std::string("A")));
  ASSERT_TRUE(tbl::LNETUSE(path, false, 1.0, std::string("B")));
  tbl::DBSELECTAREA(Value::character("A"));
  tbl::DBGOTO(1);
  ASSERT_TRUE(tbl::LNETRECLOCK());
  tbl::DBSELECTAREA(Value::character("B"));
  tbl::DBGOTO(1);
  EXPECT_FALSE(tbl::LNETRECLOCK(-1.0));
  EXPECT_EQ(boxes.size(), 1u);
  tbl::DBGOTO(2);
  EXPECT_TRUE(tbl::LNETRECLOCK());
  // Locking record 2 released B's other locks; A still holds record 1. Moving A
  // on and locking releases record 1, which B can then take.
  tbl::DBSELECTAREA(Value::character("A"));
  tbl::DBGOTO(3);
  EXPECT_TRUE(tbl::RLOCK());
  tbl::DBSELECTAREA(Value::character("B"));
  tbl::DBGOTO(1);
  EXPECT_TRUE(tbl::RLOCK());
}

TEST_F(AdsDriver, AppendedRecordIsCurrentAndLocked) {
  ASSERT_TRUE(tbl::LNETUSE(path, false, 1.0, std::string("A")));
  ASSERT_TRUE(tbl::LNETUSE(path, false, 1.0, std::string("B")));
  EXPECT_TRUE(tbl::LNETRECADD());
  EXPECT_EQ(tbl::RECNO(), 4u);
  tbl::FIELDPUT(1, Value::character("nuevo"));
  tbl::DBSELECTAREA(Value::character("A"));
  tbl::DBGOTO(4);
  EXPECT_FALSE(tbl::RLOCK());
  EXPECT_EQ(tbl::FIELDGET(1), Value::character("nuevo     "));
  EXPECT_TRUE(errors.empty());
}

TEST_F(AdsDriver, MissingTableIsAnOpenErrorThatIsNotQuiet) {
  EXPECT_FALSE(tbl::LNETUSE(path + ".nada", false, 1.0, std::nullopt, false));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].gen_code, plat::EG_OPEN);
  EXPECT_EQ(errors[0].os_code, 2);
  EXPECT_EQ(errors[0].subsystem, "ADSCDX");
}

TEST_F(AdsDriver, StartUpConfigurationIsWhatTheRoutinesUse) {
  // No driver of the tests: the one the start-up configuration registers.
  tbl::unregister_table_driver("ADS");
  tbl::set_default_table_driver("");
  tbl::RDDREGISTER("ADS", 1);
  tbl::RDDSETDEFAULT("ADS");
  tbl::ADSSETFILETYPE(2);
  EXPECT_EQ(tbl::INDEXEXT(), ".cdx");
  ASSERT_TRUE(tbl::LNETUSE(path));
  EXPECT_EQ(tbl::FCOUNT(), 5);
  tbl::DBGOTO(3);
  EXPECT_EQ(tbl::FIELDGET(2), Value::numeric(30.75));
  // The end of the program: tables first, then the drivers.
  tbl::workspace().close_all();
  tbl::shutdown_drivers();
  tbl::DBUSEAREA(true, "", path, std::nullopt, true, false);
  EXPECT_EQ(error_descriptions(), std::vector<std::string>{"Argument error"});  // no driver left
}

TEST_F(AdsDriver, IndexRoutinesBuildControllingOrders) {
  ASSERT_TRUE(tbl::LNETUSE(path));
  tbl::DBGOTO(2);
  // The name gives only the tag; the order goes into the table's structural bag.
  tbl::CREATECDX(Value(), Value::character("UPPER(NOMBRE)"), "C:\\Datos\\nombres.cdx");
  const int by_name = tbl::INDEXORD();
  EXPECT_EQ(by_name, 1);  // the only order open in the area
  // The new order controls and the area stands on its first record.
  std::vector<uint32_t> walk;
  for (int i = 0; i < 3; ++i, tbl::DBSKIP()) walk.push_back(tbl::RECNO());
  EXPECT_EQ(walk, (std::vector<uint32_t>{3, 2, 1}));

  // Position captured and restored, order first.
  tbl::DBGOTO(2);
  const Value status = tbl::ASETSTATUS(Value::character("CLIENTES"));
  EXPECT_EQ(status, Value::array({Value::numeric(2), Value::numeric(by_name)}));
  tbl::DBSETORDER(0);
  tbl::DBGOTO(1);
  tbl::GETSTATUS(Value::character("CLIENTES"), status);
  EXPECT_EQ(tbl::INDEXORD(), by_name);
  EXPECT_EQ(tbl::RECNO(), 2u);

  // An order in a bag of its own, named as given (here relative to the current
  // folder), after returning to record order.
  const fs::path saved = fs::current_path();
  fs::current_path(fs::path(path).parent_path());
  tbl::CREAINDICE(Value::character("CLIENTES"), Value::character("-SALDO"), "saldos.cdx", std::nullopt, true,
                  true);
  EXPECT_TRUE(fs::exists("saldos.cdx"));
  fs::current_path(saved);
  EXPECT_EQ(tbl::RECNO(), 3u);  // the highest balance first
  // It is the only order open: the earlier one was closed.
  EXPECT_EQ(tbl::INDEXORD(), 1);
  tbl::DBSETORDER(2);
  EXPECT_EQ(tbl::INDEXORD(), 1);
  EXPECT_EQ(error_descriptions(), std::vector<std::string>{"Argument error"});
}

TEST_F(AdsDriver, ClosedOrdersAreClosedInTheAreaButStillKeptUpToDate) {
  struct Case {
    const char* what;
    std::function<void()> close;  // closes the area's order UNO
    int order_after;              // the area's controlling order afterwards
    uint16_t tags;                // tags of the table's structural bag
  };
  const Case cases[] = {
      {"ordenes", [] { tbl::CREATECDX(Value(), Value::character("SALDO"), "dos"); }, 1, 2},
      {"limpias", [] { tbl::DBCLEARINDEX(); }, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    const std::string file = make_table(c.what);
    ASSERT_TRUE(tbl::LNETUSE(file));
    tbl::CREATECDX(Value(), Value::character("UPPER(NOMBRE)"), "uno");
    c.close();
    EXPECT_EQ(tbl::INDEXORD(), c.order_after);
    tbl::DBSETORDER(c.order_after + 1);  // UNO is not open here any more
    EXPECT_EQ(tbl::INDEXORD(), c.order_after);
    EXPECT_EQ(error_descriptions(), std::vector<std::string>{"Argument error"});
    // Another program relies on UNO: appends and changes through this area reach it.
    ASSERT_TRUE(tbl::LNETRECADD());
    tbl::FIELDPUT(1, Value::character("Beto"));
    tbl::DBGOTO(1);
    ASSERT_TRUE(tbl::RLOCK());
    tbl::FIELDPUT(1, Value::character("Adela"));
    tbl::DBCLOSEAREA();
    ACE_HANDLE h = 0;
    ASSERT_EQ(ace_open_table(file.c_str(), nullptr, ACE_TABLE_CDX, 0, &h), ACE_OK);
    uint16_t tags = 0;
    EXPECT_EQ(ace_order_count(h, &tags), ACE_OK);
    EXPECT_EQ(tags, c.tags);
    EXPECT_EQ(ace_verify_indexes(h, nullptr, nullptr, nullptr), ACE_OK);
    EXPECT_EQ(ace_set_order_by_name(h, "UNO"), ACE_OK);
    std::vector<std::string> walk;
    uint16_t eof = 0;
    for (ace_go_top(h); ace_at_eof(h, &eof) == ACE_OK && !eof; ace_skip(h, 1)) walk.push_back(engine_text(h, 1));
    EXPECT_EQ(walk, (std::vector<std::string>{"Adela     ", "Ana       ", "Beto      ", "Pe\xA4" "a      "}));
    ace_close_table(h);
    EXPECT_EQ(errors.size(), 1u);
  }
}

// With the driver's file type 1 the index routines build NTX files; under a
// driver named "DBFNTX" CREAINDICE takes its own way (an index file named as
// given, no tag) and builds one too. The files are kept up to date by writes
// through the routines.
TEST_F(AdsDriver, NtxFileTypeAndDriverBuildNtxFiles) {
  tbl::register_table_driver("ADS", std::make_shared<tbl::AdsTableDriver>([] { return 1; }));
  const std::string file = in_folder("gente.dbf");
  ACE_HANDLE h = 0;
  ASSERT_EQ(ace_create_table(file.c_str(), nullptr, "NOMBRE,C,10,0;SALDO,N,10,2", ACE_TABLE_NTX, ACE_OPEN_EXCLUSIVE,
                             &h),
            ACE_OK);
  const char* names[] = {"Zoe", "Bea", "Ana"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ace_append(h), ACE_OK);
    ace_set_string(h, 1, names[i], static_cast<uint32_t>(std::strlen(names[i])));
    ace_set_double(h, 2, 10.25 * (3 - i));
  }
  ace_close_table(h);
  auto is_ntx = [&](const std::string& name) {
    const std::string bytes = read_all(in_folder(name));
    return bytes.size() >= 2048 && bytes[0] == 6 && bytes[1] == 0;
  };
  // The first three letters of the records in the controlling order.
  auto walk_names = [](size_t n) {
    std::vector<std::string> out;
    tbl::DBGOTOP();
    for (size_t i = 0; i < n; ++i, tbl::DBSKIP()) out.push_back(tbl::FIELDGET(1).text().substr(0, 3));
    return out;
  };

  ASSERT_TRUE(tbl::LNETUSE(file));
  tbl::CREATECDX(Value(), Value::character("UPPER(NOMBRE)"), "C:\\Datos\\nombres.cdx");
  EXPECT_TRUE(is_ntx("NOMBRES.ntx"));
  EXPECT_FALSE(fs::exists(in_folder("gente.cdx")));
  EXPECT_EQ(walk_names(3), (std::vector<std::string>{"Ana", "Bea", "Zoe"}));
  const fs::path saved = fs::current_path();
  fs::current_path(fs::path(file).parent_path());
  tbl::CREAINDICE(Value(), Value::character("SALDO"), "saldos", std::nullopt, true, true);
  fs::current_path(saved);
  EXPECT_TRUE(is_ntx("saldos.ntx"));
  EXPECT_EQ(walk_names(3), (std::vector<std::string>{"Ana", "Bea", "Zoe"}));
  tbl::DBCLOSEAREA();

  tbl::register_table_driver("DBFNTX", std::make_shared<tbl::AdsTableDriver>([] { return 1; }));
  tbl::set_default_table_driver("DBFNTX");
  tbl::DBUSEAREA(true, "", file, std::nullopt, true, false);
  tbl::CREAINDICE(Value(), Value::character("NOMBRE"), in_folder("porname.ntx"), std::nullopt, true);
  EXPECT_TRUE(is_ntx("porname.ntx"));
  ASSERT_TRUE(tbl::LNETRECADD());
  tbl::FIELDPUT(1, Value::character("Carla"));
  tbl::DBGOTO(3);
  ASSERT_TRUE(tbl::RLOCK());
  tbl::FIELDPUT(1, Value::character("Teo"));
  EXPECT_EQ(walk_names(4), (std::vector<std::string>{"Bea", "Car", "Teo", "Zoe"}));
  tbl::DBCLOSEAREA();
  EXPECT_TRUE(errors.empty()) << error_descriptions().front();

  ASSERT_EQ(ace_open_table(file.c_str(), nullptr, ACE_TABLE_NTX, 0, &h), ACE_OK);
  ASSERT_EQ(ace_open_index(h, in_folder("porname.ntx").c_str(), nullptr), ACE_OK);
  EXPECT_EQ(ace_verify_indexes(h, nullptr, nullptr, nullptr), ACE_OK);
  ace_close_table(h);
}

TEST(AdsErrors, EveryEngineErrorNumberIsMappedAsItsHeaderPromises) {
  // Every number ace32_errors.h defines, and its table's promise for it: the
  // generic code and its description.
  std::map<uint32_t, std::string> defined;
  std::map<uint32_t, std::pair<int, std::string>> promised;
  const std::regex define(R"(^#define (ACE_ERR_\w+) (\d+)u)");
  const std::regex row(R"(^ \* \| (\d+) +\| (ACE_ERR_\w+) +\|.*\| (\d+) ([^|]*[^ |]) *\|$)");
  std::istringstream header(kAce32ErrorsHeader);
  std::smatch m;
  for (std::string line; std::getline(header, line);) {
    if (std::regex_search(line, m, define)) defined[static_cast<uint32_t>(std::stoul(m[2]))] = m[1];
    if (std::regex_search(line, m, row))
      promised[static_cast<uint32_t>(std::stoul(m[1]))] = {std::stoi(m[3]), m[4]};
  }
  ASSERT_GE(defined.size(), 25u);
  for (const auto& [number, name] : defined) {
    SCOPED_TRACE(name);
    const auto it = promised.find(number);
    ASSERT_NE(it, promised.end()) << "the header's table says nothing of it";
    EXPECT_EQ(tbl::ads_generic_code(number), it->second.first);
    const plat::Error e = tbl::ads_error(number, 2);
    EXPECT_EQ(e.gen_code, it->second.first);
    EXPECT_EQ(plat::error_description(e), it->second.second);
    EXPECT_EQ(e.sub_code, static_cast<int>(number));
  }
}

TEST_F(AdsDriver, EngineErrorsReachTheHandlerAsTheSpecsErrors) {
  ASSERT_TRUE(tbl::LNETUSE(path));
  const Value cli = Value::character("CLIENTES");
  const struct {
    const char* key;
    const char* name;
    Value status;  // GETSTATUS instead, when given
    const char* description;
  } cases[] = {
      {"NOEXISTE", "x", Value(), "Syntax error"},
      {"NOMBRE + SALDO", "x", Value(), "Data type error"},
      {"NOMBRE", "C:\\Datos\\movimientos.cdx", Value(), "Argument error"},  // tag MOVIMIENTOS
      {nullptr, nullptr, Value::array({Value::numeric(1), Value::numeric(5)}), "Argument error"},  // no order 5
  };
  for (const auto& c : cases) {
    errors.clear();
    if (c.key)
      tbl::CREATECDX(cli, Value::character(c.key), c.name);
    else
      tbl::GETSTATUS(cli, c.status);
    EXPECT_EQ(error_descriptions(), std::vector<std::string>{c.description}) << (c.key ? c.key : "GETSTATUS");
  }
}

// Writes a value into a field through the engine, by the value's type.
uint32_t store(ACE_HANDLE h, uint16_t field, const Value& v) {
  switch (v.type()) {
    case Value::Type::Numeric: return ace_set_double(h, field, v.number());
    case Value::Type::Date: return ace_set_julian(h, field, v.julian());
    case Value::Type::DateTime: return ace_set_datetime(h, field, v.julian(), v.milliseconds());
    case Value::Type::Logical: return ace_set_logical(h, field, v.logical());
    default: return ace_set_string(h, field, v.text().data(), static_cast<uint32_t>(v.text().size()));
  }
}

TEST_F(AdsDriver, FieldArraysLeaveEveryFieldAsItWas) {
  // A Visual FoxPro table of one field of each type. The types the engine does
  // not create are made by changing the descriptors of fields it does.
  const struct {
    const char* spec;  // as ace_create_table takes it
    char type;         // the descriptor's type afterwards
    uint8_t flags;     // and its flags
    Value stored;      // written through the engine
    Value read;        // the element ACAMPOSLEE gives
  } cases[] = {
      {"NOMBRE,C,10", 'C', 0, Value::character("Pe\xA4" "a      "), Value::character("Pe\xF1" "a      ")},
      {"SALDO,N,12,2", 'N', 0, Value::numeric(1234.56), Value::numeric(1234.56)},
      {"ALTA,D", 'D', 0, Value::date(2455198), Value::date(2455198)},
      {"HORA,T", 'T', 0, Value::datetime(2455199, 45296789), Value::datetime(2455199, 45296789)},
      {"ACTIVO,L", 'L', 0, Value::logical(true), Value::logical(true)},
      {"NOTAS,M", 'M', 0, Value::memo("\xA8nota?"), Value::character("\xBFnota?")},
      {"FOTO,G", 'G', 0, Value::binary(std::string("\0\x01\xA4\xFF\x1A", 5)),
       Value::binary(std::string("\0\x01\xA4\xFF\x1A", 5))},
      {"DIBUJO,G", 'P', 0, Value::binary("\x89PNG\xA4"), Value::binary("\x89PNG\xA4")},
      {"DATOS,G", 'W', 0, Value::binary(std::string("\xA4\0\xA4", 3)), Value::binary(std::string("\xA4\0\xA4", 3))},
      {"VBIN,C,6", 'Q', 0, Value::binary(std::string("\0\xA4\x01\x02", 4)),
       Value::binary(std::string("\0\xA4\x01\x02", 4))},
      {"VCHB,C,6", 'V', 0x04, Value::binary(std::string("\xA4\0\xFF", 3)), Value::binary(std::string("\xA4\0\xFF", 3))},
      {"VCHT,C,6", 'V', 0, Value::character("Pe\xA4" "a"), Value::character("Pe\xF1" "a")},
      {"ENTERO,I", 'I', 0, Value::numeric(-7), Value::numeric(-7)},
      {"DOBLE,B", 'B', 0, Value::numeric(0.1), Value::numeric(0.1)},
      {"DINERO,Y", 'Y', 0, Value::numeric(12.3456), Value::numeric(12.3456)},
  };
  const std::string file = in_folder("tipos.dbf");
  // Visual FoxPro keeps the lengths of variable fields in a hidden last field.
  std::string fields;
  for (const auto& c : cases) fields += std::string(c.spec) + ";";
  fields += "_NullFlags,C,1";
  ACE_HANDLE h = 0;
  ASSERT_EQ(ace_create_table(file.c_str(), nullptr, fields.c_str(), ACE_TABLE_CDX, ACE_CREATE_VFP, &h), ACE_OK);
  ace_close_table(h);
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    for (size_t i = 0; i <= std::size(cases); ++i) {
      const bool hidden = i == std::size(cases);
      f.seekp(static_cast<std::streamoff>(32 + 32 * i + 11));
      f.put(hidden ? '0' : cases[i].type);
      f.seekp(static_cast<std::streamoff>(32 + 32 * i + 18));
      f.put(static_cast<char>(hidden ? 0x05 : cases[i].flags));  // system, binary
    }
  }
  ASSERT_EQ(ace_open_table(file.c_str(), nullptr, ACE_TABLE_CDX, ACE_OPEN_EXCLUSIVE, &h), ACE_OK);
  ASSERT_EQ(ace_append(h), ACE_OK);
  for (uint16_t n = 1; n <= std::size(cases); ++n) EXPECT_EQ(store(h, n, cases[n - 1].stored), ACE_OK) << n;
  ace_close_table(h);
  const std::string table_before = read_all(file), memo_before = read_all(in_folder("tipos.fpt"));

  ASSERT_TRUE(tbl::LNETUSE(file));
  tbl::DBGOTO(1);
  const Value read = tbl::ACAMPOSLEE();
  ASSERT_EQ(read.items().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(read.items()[i], cases[i].read) << cases[i].spec;
  ASSERT_TRUE(tbl::RLOCK());
  EXPECT_TRUE(tbl::ACAMPOSGRABA(read));
  tbl::DBCLOSEAREA();
  EXPECT_TRUE(errors.empty()) << plat::error_message(errors[0]);
  // Byte for byte as before, but for the date of the last update (bytes 1 to 3).
  const std::string table_after = read_all(file);
  ASSERT_EQ(table_after.size(), table_before.size());
  EXPECT_EQ(table_after.substr(4), table_before.substr(4));
  EXPECT_EQ(read_all(in_folder("tipos.fpt")), memo_before);
}

// Null values of a Visual FoxPro table's nullable fields read as nil, and nil
// written back is null again; a field that cannot hold null refuses nil.
TEST_F(AdsDriver, NullFieldsAreNilAndNilIsWrittenAsNull) {
  const std::string file = in_folder("nulos.dbf");
  ACE_HANDLE h = 0;
  ASSERT_EQ(ace_create_table(file.c_str(), nullptr, "NOMBRE,C,10;SALDO,N,10,2;NOTAS,M;_NullFlags,C,1", ACE_TABLE_CDX,
                             ACE_CREATE_VFP, &h), ACE_OK);
  ace_close_table(h);
  {
    // SALDO and NOTAS nullable (descriptor flags 0x02), the last field _NullFlags.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    for (int i : {1, 2}) {
      f.seekp(32 + 32 * i + 18);
      f.put('\x02');
    }
    f.seekp(32 + 32 * 3 + 11);
    f.put('0');
    f.seekp(32 + 32 * 3 + 18);
    f.put('\x05');
  }
  ASSERT_EQ(ace_open_table(file.c_str(), nullptr, ACE_TABLE_CDX, ACE_OPEN_EXCLUSIVE, &h), ACE_OK);
  ASSERT_EQ(ace_append(h), ACE_OK);  // nullable fields start null
  ASSERT_EQ(ace_set_string(h, 1, "Ana", 3), ACE_OK);
  ace_close_table(h);
  const std::string before = read_all(file);

  ASSERT_TRUE(tbl::LNETUSE(file));
  tbl::DBGOTO(1);
  Value fields = tbl::ACAMPOSLEE();
  ASSERT_EQ(fields.items().size(), 3u);
  EXPECT_EQ(fields.items()[0], Value::character("Ana       "));
  EXPECT_TRUE(fields.items()[1].is_nil());
  EXPECT_TRUE(fields.items()[2].is_nil());
  ASSERT_TRUE(tbl::RLOCK());
  EXPECT_TRUE(tbl::ACAMPOSGRABA(fields));  // nulls stay null
  tbl::DBCLOSEAREA();
  EXPECT_EQ(read_all(file).substr(4), before.substr(4));
  ASSERT_TRUE(tbl::LNETUSE(file));
  tbl::DBGOTO(1);
  ASSERT_TRUE(tbl::RLOCK());
  // Values in, then nil back over one of them: null again. Blank is no null.
  EXPECT_TRUE(tbl::ACAMPOSGRABA(Value::array({Value::character("Ana"), Value::numeric(0), Value::character("x")})));
  EXPECT_EQ(tbl::FIELDGET(2), Value::numeric(0));
  EXPECT_TRUE(tbl::ACAMPOSGRABA(Value::array({Value(), Value::numeric(5), Value()})));
  EXPECT_EQ(error_descriptions(), std::vector<std::string>{"Data type error"});  // NOMBRE cannot be null
  EXPECT_EQ(tbl::FIELDGET(1), Value::character("Ana       "));
  EXPECT_EQ(tbl::FIELDGET(2), Value::numeric(5));
  EXPECT_TRUE(tbl::FIELDGET(3).is_nil());
  tbl::DBCLOSEAREA();
  ASSERT_EQ(ace_open_table(file.c_str(), nullptr, ACE_TABLE_CDX, 0, &h), ACE_OK);
  ASSERT_EQ(ace_go_to(h, 1), ACE_OK);
  uint16_t null = 0;
  ASSERT_EQ(ace_is_null(h, 3, &null), ACE_OK);
  EXPECT_EQ(null, 1);
  ASSERT_EQ(ace_is_null(h, 2, &null), ACE_OK);
  EXPECT_EQ(null, 0);
  // A nullable memo that cannot be read (its file cut short) reads as nil too,
  // but is not made null when the array goes back.
  ASSERT_EQ(ace_lock_record(h, 1), ACE_OK);
  const std::string memo(300, 'm');
  ASSERT_EQ(ace_set_string(h, 3, memo.data(), static_cast<uint32_t>(memo.size())), ACE_OK);
  ace_close_table(h);
  const std::string memo_file = in_folder("nulos.fpt");
  fs::resize_file(memo_file, fs::file_size(memo_file) - 200);
  errors.clear();
  ASSERT_TRUE(tbl::LNETUSE(file));
  tbl::DBGOTO(1);
  fields = tbl::ACAMPOSLEE();
  EXPECT_TRUE(fields.items()[2].is_nil());
  ASSERT_TRUE(tbl::RLOCK());
  tbl::ACAMPOSGRABA(fields);
  tbl::DBCLOSEAREA();
  EXPECT_EQ(error_descriptions(), (std::vector<std::string>{"Corruption detected", "Data type error"}));
  ASSERT_EQ(ace_open_table(file.c_str(), nullptr, ACE_TABLE_CDX, 0, &h), ACE_OK);
  ASSERT_EQ(ace_go_to(h, 1), ACE_OK);
  ASSERT_EQ(ace_is_null(h, 3, &null), ACE_OK);
  EXPECT_EQ(null, 0);
  ace_close_table(h);
}

TEST_F(AdsDriver, FieldThatCannotBeReadIsAnErrorNotEmptyText) {
  // The first record's memo, its file then cut short behind the engine's back.
  ACE_HANDLE h = 0;
  ASSERT_EQ(ace_open_table(path.c_str(), nullptr, ACE_TABLE_CDX, ACE_OPEN_EXCLUSIVE, &h), ACE_OK);
  ASSERT_EQ(ace_go_to(h, 1), ACE_OK);
  const std::string memo(300, 'm');
  ASSERT_EQ(ace_set_string(h, 5, memo.data(), static_cast<uint32_t>(memo.size())), ACE_OK);
  ace_close_table(h);
  const std::string memo_file = in_folder("clientes.fpt");
  fs::resize_file(memo_file, fs::file_size(memo_file) - 200);
  const std::string cut = read_all(memo_file);

  ASSERT_TRUE(tbl::LNETUSE(path));
  tbl::DBGOTO(1);
  const Value fields = tbl::ACAMPOSLEE();
  EXPECT_EQ(error_descriptions(), std::vector<std::string>{"Corruption detected"});
  ASSERT_EQ(fields.items().size(), 5u);
  EXPECT_TRUE(fields.items()[4].is_nil());
  // Written back, the array stores nothing over the damaged memo.
  ASSERT_TRUE(tbl::RLOCK());
  tbl::ACAMPOSGRABA(fields);
  tbl::DBCLOSEAREA();
  EXPECT_EQ(error_descriptions(), (std::vector<std::string>{"Corruption detected", "Data type error"}));
  EXPECT_EQ(read_all(memo_file), cut);
}

TEST_F(AdsDriver, GetstatusRefusesNumbersItCannotUse) {
  ASSERT_TRUE(tbl::LNETUSE(path));
  tbl::CREATECDX(Value(), Value::character("UPPER(NOMBRE)"), "nombres");
  tbl::DBGOTO(2);
  const Value cli = Value::character("CLIENTES");
  const double cases[][2] = {{-1, 0},         {5, 1e10},          {1.5, 0},   {1, -2147483648.0},
                             {4294967296.0, 0}, {1, 65536},       {1, 0.5},   {std::nan(""), 0}};
  for (const auto& c : cases) {
    errors.clear();
    tbl::GETSTATUS(cli, Value::array({Value::numeric(c[0]), Value::numeric(c[1])}));
    EXPECT_EQ(error_descriptions(), std::vector<std::string>{"Argument error"}) << c[0] << " " << c[1];
    EXPECT_EQ(tbl::RECNO(), 2u);
    EXPECT_EQ(tbl::INDEXORD(), 1);
  }
}

// Another user who tries for a record whenever the work area lets a lock go.
namespace other_user {
ACE_HANDLE handle = 0;
uint32_t record = 0;
bool took = false;
tbl::AceLockEntries engine;
void try_to_take() { took = took || ace_lock_record(handle, record) == ACE_OK; }
uint32_t unlock_record(uint32_t t, uint32_t r) {
  const uint32_t result = engine.unlock_record(t, r);
  try_to_take();
  return result;
}
uint32_t unlock_all(uint32_t t) {
  const uint32_t result = engine.unlock_all(t);
  try_to_take();
  return result;
}
uint32_t unlock_others(uint32_t t, uint32_t keep) {
  const uint32_t result = engine.unlock_others(t, keep);
  try_to_take();
  return result;
}
}  // namespace other_user

TEST_F(AdsDriver, RlockNeverLetsGoOfTheRecordItHolds) {
  ASSERT_TRUE(tbl::LNETUSE(path));
  tbl::DBGOTO(1);
  ASSERT_TRUE(tbl::RLOCK());
  ASSERT_EQ(ace_open_table(path.c_str(), nullptr, ACE_TABLE_CDX, 0, &other_user::handle), ACE_OK);
  other_user::record = 1;
  other_user::took = false;
  tbl::AceLockEntries& entries = tbl::ace_lock_entries();
  other_user::engine = entries;
  entries.unlock_record = other_user::unlock_record;
  entries.unlock_all = other_user::unlock_all;
  entries.unlock_others = other_user::unlock_others;

  EXPECT_TRUE(tbl::LNETRECLOCK());
  EXPECT_FALSE(other_user::took);
  // Moving on, the area lets record 1 go as it locks record 2.
  tbl::DBGOTO(2);
  EXPECT_TRUE(tbl::RLOCK());
  EXPECT_TRUE(other_user::took);

  entries = other_user::engine;
  ace_close_table(other_user::handle);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(errors.empty());
}

TEST_F(AdsDriver, LockOfARecordThatCannotBeReadAgainIsLetGo) {
#ifdef _WIN32
  // Windows refuses to cut short a file that any process maps: both opens take
  // the table for one on a network volume, which is never mapped.
  _putenv_s("ACE_SHARED_FILES", "1");
  struct Reset {
    ~Reset() { _putenv_s("ACE_SHARED_FILES", ""); }
  } reset;
#endif
  ASSERT_TRUE(tbl::LNETUSE(path));
  tbl::DBGOTO(3);
  ACE_HANDLE other = 0;
  ASSERT_EQ(ace_open_table(path.c_str(), nullptr, ACE_TABLE_CDX, 0, &other), ACE_OK);
  // The table cut short behind the engine's back: the area's record 3 is gone.
  const std::string header = read_all(path).substr(0, 12);
  const auto record_length = static_cast<uint8_t>(header[10]) | static_cast<uint8_t>(header[11]) << 8;
  fs::resize_file(path, fs::file_size(path) - 1 - record_length);
  EXPECT_FALSE(tbl::RLOCK());
  EXPECT_EQ(error_descriptions(), std::vector<std::string>{"Corruption detected"});
  // Refused, it is not held either: another user gets it.
  EXPECT_EQ(ace_lock_record(other, 3), ACE_OK);
  ace_close_table(other);
}

TEST_F(AdsDriver, CloseThatFailsIsToldAndLeavesTheAreaInUse) {
  ASSERT_TRUE(tbl::LNETUSE(path));
  // A tag whose key the engine cannot work out for a balance above 255.
  tbl::CREATECDX(Value(), Value::character("CHR(SALDO)"), "letra");
  tbl::DBGOTO(1);
  ASSERT_TRUE(tbl::RLOCK());
  tbl::FIELDPUT(2, Value::numeric(300));  // held until the record is left or the table closed
  ASSERT_TRUE(errors.empty());
  tbl::DBCLOSEAREA();
  EXPECT_EQ(error_descriptions(), std::vector<std::string>{"Operation not supported"});
  // Still open, and its lock still held.
  EXPECT_EQ(tbl::ALIAS(), "CLIENTES");
  ACE_HANDLE other = 0;
  ASSERT_EQ(ace_open_table(path.c_str(), nullptr, ACE_TABLE_CDX, 0, &other), ACE_OK);
  EXPECT_EQ(ace_lock_record(other, 1), ACE_ERR_RECORD_LOCK);
  // The change is given up: closing again closes.
  tbl::DBCLOSEAREA();
  EXPECT_EQ(tbl::ALIAS(), "");
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(ace_lock_record(other, 1), ACE_OK);
  EXPECT_EQ(engine_text(other, 2), "     10.25");
  ace_close_table(other);
}

}  // namespace
}  // namespace tbltest
