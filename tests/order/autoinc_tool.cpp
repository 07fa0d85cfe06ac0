// Drives appends to a copy of the sample products table, for autoinc_processes.py:
//   autoinc_tool prepare TABLE TAG     drops TAG from the table's structural bag
//                                      (one whose keys the engine cannot compute)
//   autoinc_tool append TABLE N WRITER N appends through the C interface, shared;
//                                      each records WRITER in UNITSINSTO, and
//                                      every other one makes CATEGORYID null
//   autoinc_tool check TABLE           PRODUCTID values, the counter, verification
// Exit code 0 when all is well.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "ace32.h"
#include "ace32_errors.h"
#include "cdx/bag.h"
#include "io/file.h"
#include "table/table.h"
#include "tool_checks.h"

namespace {

constexpr uint16_t kProductId = 1, kCategoryId = 4, kUnitsInStock = 7;

int prepare(const char* table, const char* tag) {
  const std::string bag_path = ace::table::companion_path(ace::table::strip_extension(table), ".cdx");
  std::unique_ptr<ace::io::File> f;
  if (!ace::io::open_file(bag_path, ace::io::Access::ReadWrite, ace::io::Share::Exclusive,
                          ace::io::Disposition::OpenExisting, &f).ok())
    return 3;
  std::unique_ptr<ace::cdx::Bag> bag;
  if (!ace::cdx::Bag::open(std::move(f), &bag).ok() || !bag->drop_tag(tag).ok()) return 3;
  return 0;
}

int append(const char* path, long n, int writer) {
  ACE_HANDLE h;
  CHECK(ace_open_table(path, nullptr, ACE_TABLE_CDX, 0, &h));
  for (long i = 0; i < n; ++i) {
    ACE_RESULT r;
    // Another appender holds the header for a moment: let it run.
    while ((r = ace_append(h)) == ACE_ERR_APPEND_LOCK) std::this_thread::yield();
    if (r != ACE_OK) return fail("append", r);
    CHECK(ace_set_double(h, kUnitsInStock, writer));
    if (i % 2) CHECK(ace_set_null(h, kCategoryId));
    else CHECK(ace_set_double(h, kCategoryId, static_cast<double>(i % 8 + 1)));
  }
  return ace_close_table(h) == ACE_OK ? 0 : 3;
}

int check(const char* path) {
  ACE_HANDLE h;
  CHECK(ace_open_table(path, nullptr, ACE_TABLE_CDX, 0, &h));
  uint32_t n = 0;
  CHECK(ace_record_count(h, &n));
  std::set<long> ids;
  uint32_t duplicates = 0;
  for (uint32_t r = 1; r <= n; ++r) {
    CHECK(ace_go_to(h, r));
    double id = 0;
    CHECK(ace_get_double(h, kProductId, &id));
    if (!ids.insert(static_cast<long>(id)).second) ++duplicates;
  }
  uint32_t problems = 0;
  static char report[1 << 16];
  uint32_t len = sizeof report;
  ACE_RESULT v = ace_verify_indexes(h, &problems, report, &len);
  if (v != ACE_OK && v != ACE_ERR_INDEX_VERIFY) return fail("verify", v);
  ace_close_table(h);
  // The counter in PRODUCTID's descriptor (field 1: file offset 32 + 19).
  std::ifstream in(path, std::ios::binary);
  std::string head(64, '\0');
  in.read(&head[0], 64);
  int32_t next = 0;
  std::memcpy(&next, head.data() + 32 + 19, 4);
  std::printf("records %u\nduplicates %u\nlowest %ld\nhighest %ld\nnext %d\nproblems %u\n", n, duplicates,
              ids.empty() ? 0L : *ids.begin(), ids.empty() ? 0L : *ids.rbegin(), next, problems);
  if (problems) std::printf("%s\n", report);
  return duplicates ? 2 : problems ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 2 ? argv[1] : "";
  int r = 4;
  if (cmd == "prepare" && argc == 4) r = prepare(argv[2], argv[3]);
  else if (cmd == "append" && argc == 5) r = append(argv[2], std::atol(argv[3]), std::atoi(argv[4]));
  else if (cmd == "check" && argc == 3) r = check(argv[2]);
  else std::fprintf(stderr, "usage: autoinc_tool prepare|append|check TABLE ...\n");
  ace_exit();
  return r;
}
