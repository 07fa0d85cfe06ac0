// Writes NTX files through the C interface, as a program using the engine
// makes them: a dBASE III table, four index files built over its records and
// then kept up to date by appends and field writes. Beside each file goes the
// listing an outside reader must print ("key recno" per line, in the file's
// order), from a model of the records kept here.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ace32.h"
#include "ace32_errors.h"
#include "dbf/julian.h"
#include "ntx/key_text.h"

namespace {

struct Row {
  std::string name;
  double amount;
  int year, month, day;
};

Row row_of(uint32_t n) {
  static const char* stems[] = {"GARCIA", "GARCIAS", "LOPEZ", "MARTIN", "MARTINEZ", "PEREZ"};
  return {std::string(stems[n % 6]) + std::to_string(n % 700), (static_cast<int>(n % 20011) - 10000) / 4.0,
          1990 + static_cast<int>(n % 40), 1 + static_cast<int>(n % 12), 1 + static_cast<int>(n % 28)};
}

bool ok(uint32_t r, const char* what) {
  if (r == ACE_OK) return true;
  char text[512];
  uint32_t len = sizeof text;
  ace_get_last_error(nullptr, nullptr, nullptr, nullptr, text, &len);
  std::fprintf(stderr, "%s: %u %s\n", what, r, text);
  return false;
}

bool write_row(ACE_HANDLE h, const Row& r) {
  return ok(ace_set_string(h, 1, r.name.data(), static_cast<uint32_t>(r.name.size())), "name") &&
         ok(ace_set_double(h, 2, r.amount), "amount") &&
         ok(ace_set_julian(h, 3, ace::dbf::julian_from_ymd(r.year, r.month, r.day)), "born");
}

std::string rtrim(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

void listing(const std::string& path, const std::vector<Row>& rows, bool descending,
             const std::function<std::string(const Row&)>& key) {
  std::vector<std::pair<std::string, uint32_t>> keyed;
  for (uint32_t r = 1; r <= rows.size(); ++r) keyed.emplace_back(key(rows[r - 1]), r);
  std::sort(keyed.begin(), keyed.end());
  if (descending) std::reverse(keyed.begin(), keyed.end());
  std::ofstream out(path);
  for (const auto& [k, r] : keyed) out << k << " " << r << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_api_ntx DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  ACE_HANDLE h = 0;
  if (!ok(ace_create_table((dir + "/people.dbf").c_str(), nullptr, "NAME,C,12,0;AMOUNT,N,10,2;BORN,D,8,0",
                           ACE_TABLE_NTX, ACE_OPEN_EXCLUSIVE, &h),
          "create table"))
    return 1;
  std::vector<Row> rows;
  for (uint32_t n = 1; n <= 3000; ++n) {
    rows.push_back(row_of(n));
    if (!ok(ace_append(h), "append") || !write_row(h, rows.back())) return 1;
  }
  const char* files[][3] = {{"names", "NAME", ""}, {"names_down", "NAME", "d"}, {"amounts", "AMOUNT", ""},
                            {"dates", "DTOS(BORN)", ""}};
  for (auto& f : files)
    if (!ok(ace_create_index(h, (dir + "/" + f[0] + ".ntx").c_str(), nullptr, f[1], nullptr,
                             *f[2] ? ACE_INDEX_DESCENDING : 0u, nullptr),
            "create index"))
      return 1;
  if (!ok(ace_close_indexes(h), "close"))
    return 1;
  for (auto& f : files)
    if (!ok(ace_open_index(h, (dir + "/" + f[0] + ".ntx").c_str(), nullptr), "open index")) return 1;
  // Keys moved and added one by one: splits, merges and borrowed entries.
  std::mt19937 rng(5);
  for (int i = 0; i < 3000; ++i) {
    if (i % 2 == 0) {
      const uint32_t r = 1 + static_cast<uint32_t>(rng() % rows.size());
      rows[r - 1] = row_of(static_cast<uint32_t>(rng() % 100000));
      if (!ok(ace_go_to(h, r), "go to") || !write_row(h, rows[r - 1])) return 1;
    } else {
      rows.push_back(row_of(static_cast<uint32_t>(rng() % 100000)));
      if (!ok(ace_append(h), "append") || !write_row(h, rows.back())) return 1;
    }
  }
  if (!ok(ace_verify_indexes(h, nullptr, nullptr, nullptr), "verify") || !ok(ace_close_table(h), "close table"))
    return 1;
  ace_exit();
  auto name = [](const Row& r) { return rtrim(ace::ntx::character_key(r.name, 12)); };
  listing(dir + "/names.ntx.expected", rows, false, name);
  listing(dir + "/names_down.ntx.expected", rows, true, name);
  listing(dir + "/amounts.ntx.expected", rows, false, [](const Row& r) {
    std::string k;
    ace::ntx::numeric_key(r.amount, 10, 2, &k);
    return k;
  });
  listing(dir + "/dates.ntx.expected", rows, false,
          [](const Row& r) { return ace::ntx::date_key(r.year, r.month, r.day); });
  return 0;
}
