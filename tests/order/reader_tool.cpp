// Readers beside live writers, through the C interface, for concurrent_reads.py:
//   reader_tool create TABLE N MEMOS      N records keyed K000001..., tag NAME;
//                                         the first MEMOS get a memo each
//   reader_tool keywriter TABLE STABLE N SEED
//                                         N changes to records above STABLE: key
//                                         changes, deletes and recalls, appends,
//                                         with keys among the stable ones
//   reader_tool keyreader TABLE STABLE N SEED
//                                         N exact seeks of the keys of records
//                                         1..STABLE, and every 500 a walk of the
//                                         whole order (top down, then bottom up)
//   reader_tool memowriter TABLE N SEED   N memo rewrites of random records
//   reader_tool memoreader TABLE N        N memo reads, record after record
// Records 1..STABLE never change, so every seek of their keys must find them
// and every walk must meet each of them exactly once, in order. Every memo text
// says in its first bytes what every byte after must be. Exit code 0 when every
// read was right; a wrong read is reported and ends the reader.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ace32.h"
#include "ace32_errors.h"
#include "tool_checks.h"

namespace {

constexpr uint16_t kName = 1, kNote = 2;

bool lock_error(ACE_RESULT r) { return r == ACE_ERR_RECORD_LOCK || r == ACE_ERR_APPEND_LOCK; }

// Calls that meet another writer's lock for a moment try again.
#define RETRY(call)                                                    \
  do {                                                                 \
    ACE_RESULT r_;                                                     \
    while (lock_error(r_ = (call))) std::this_thread::yield();         \
    if (r_ != ACE_OK) return fail(#call, r_);                          \
  } while (0)

std::string stable_key(uint32_t recno) {
  char k[16];
  std::snprintf(k, sizeof k, "K%06u", static_cast<unsigned>(recno));
  return k;
}

// "R<recno> V<version> L<length>|" and then bytes that follow from all three.
std::string memo_text(uint32_t recno, uint32_t version, size_t length) {
  char head[48];
  int n = std::snprintf(head, sizeof head, "R%06u V%010u L%05u|", static_cast<unsigned>(recno),
                        static_cast<unsigned>(version), static_cast<unsigned>(length));
  std::string t(head, static_cast<size_t>(n));
  while (t.size() < length) t.push_back(static_cast<char>('a' + (recno * 7 + version * 13 + t.size()) % 26));
  return t;
}

bool memo_right(uint32_t recno, const std::string& text) {
  unsigned r = 0, v = 0, len = 0;
  if (std::sscanf(text.c_str(), "R%6u V%10u L%5u|", &r, &v, &len) != 3) return false;
  return r == recno && text == memo_text(recno, v, len);
}

size_t memo_length(std::mt19937& rng) { return 24 + rng() % (9 * 1024 - 24); }

int create(const char* path, uint32_t n, uint32_t memos) {
  ACE_HANDLE h;
  CHECK(ace_create_table(path, nullptr, "NAME,C,20,0;NOTE,M,10,0", ACE_TABLE_CDX, ACE_OPEN_EXCLUSIVE, &h));
  CHECK(ace_create_index(h, nullptr, "NAME", "NAME", nullptr, 0, nullptr));
  std::mt19937 rng(1);
  for (uint32_t r = 1; r <= n; ++r) {
    CHECK(ace_append(h));
    std::string k = stable_key(r);
    CHECK(ace_set_string(h, kName, k.c_str(), static_cast<uint32_t>(k.size())));
    if (r <= memos) {
      std::string t = memo_text(r, 0, memo_length(rng));
      CHECK(ace_set_string(h, kNote, t.c_str(), static_cast<uint32_t>(t.size())));
    }
  }
  return ace_close_table(h) == ACE_OK ? 0 : 3;
}

int keywriter(const char* path, uint32_t stable, long count, unsigned seed) {
  ACE_HANDLE h;
  CHECK(ace_open_table(path, nullptr, ACE_TABLE_CDX, 0, &h));
  std::mt19937 rng(seed);
  for (long i = 0; i < count; ++i) {
    // Each new key sorts right after a stable one, so changes patch, split and
    // merge the very leaves the reader reads.
    char k[48];
    std::snprintf(k, sizeof k, "K%06u-%03u%09ld", static_cast<unsigned>(1 + rng() % stable), seed % 1000, i);
    const auto what = rng() % 20;
    if (what == 0) {
      // An append: the new record is locked until its key is written.
      RETRY(ace_append(h));
      RETRY(ace_set_string(h, kName, k, static_cast<uint32_t>(std::strlen(k))));
      RETRY(ace_unlock_record(h, 0));
      continue;
    }
    uint32_t n = 0;
    CHECK(ace_record_count(h, &n));
    if (n <= stable) continue;
    CHECK(ace_go_to(h, stable + 1 + static_cast<uint32_t>(rng() % (n - stable))));
    ACE_RESULT r = ace_lock_record(h, 0);
    if (r == ACE_ERR_RECORD_LOCK) continue;
    if (r != ACE_OK) return fail("lock", r);
    if (what == 1) {
      uint16_t deleted = 0;
      CHECK(ace_is_deleted(h, &deleted));
      RETRY(deleted ? ace_recall(h) : ace_delete(h));
    } else {
      RETRY(ace_set_string(h, kName, k, static_cast<uint32_t>(std::strlen(k))));
    }
    RETRY(ace_unlock_record(h, 0));
  }
  return ace_close_table(h) == ACE_OK ? 0 : 3;
}

// One walk of the whole order; the stable records met must be 1..stable, each
// once, in key order (the order of their numbers).
int walk(ACE_HANDLE h, uint32_t stable, bool down, long* walks) {
  std::vector<uint32_t> met;
  CHECK(down ? ace_go_top(h) : ace_go_bottom(h));
  for (;;) {
    uint16_t end = 0;
    CHECK(down ? ace_at_eof(h, &end) : ace_at_bof(h, &end));
    if (end) break;
    uint32_t r = 0;
    CHECK(ace_recno(h, &r));
    if (r <= stable) met.push_back(r);
    CHECK(ace_skip(h, down ? 1 : -1));
  }
  ++*walks;
  for (uint32_t i = 0; i < stable; ++i) {
    const uint32_t want = down ? i + 1 : stable - i;
    if (i >= met.size() || met[i] != want) {
      std::fprintf(stderr, "walk %ld (%s): stable record %u missed or out of place (met %zu of %u stable records)\n",
                   *walks, down ? "down" : "up", static_cast<unsigned>(want), met.size(), static_cast<unsigned>(stable));
      return 1;
    }
  }
  if (met.size() != stable) {
    std::fprintf(stderr, "walk %ld: %zu stable records met, %u exist\n", *walks, met.size(),
                 static_cast<unsigned>(stable));
    return 1;
  }
  return 0;
}

int keyreader(const char* path, uint32_t stable, long count, unsigned seed) {
  ACE_HANDLE h;
  CHECK(ace_open_table(path, nullptr, ACE_TABLE_CDX, 0, &h));
  CHECK(ace_set_order_by_name(h, "NAME"));
  std::mt19937 rng(seed);
  long walks = 0;
  for (long i = 1; i <= count; ++i) {
    const uint32_t want = 1 + static_cast<uint32_t>(rng() % stable);
    const std::string k = stable_key(want);
    uint16_t found = 0;
    CHECK(ace_seek(h, k.c_str(), static_cast<uint32_t>(k.size()), 0, &found));
    uint32_t at = 0;
    CHECK(ace_recno(h, &at));
    if (!found || at != want) {
      std::fprintf(stderr, "seek %ld of %s: %s record %u\n", i, k.c_str(), found ? "found" : "not found, at",
                   static_cast<unsigned>(at));
      return 1;
    }
    if (i % 500 == 0)
      if (int e = walk(h, stable, walks % 2 == 0, &walks)) return e;
  }
  std::printf("%ld seeks and %ld walks right\n", count, walks);
  return ace_close_table(h) == ACE_OK ? 0 : 3;
}

int memowriter(const char* path, long count, unsigned seed) {
  ACE_HANDLE h;
  CHECK(ace_open_table(path, nullptr, ACE_TABLE_CDX, 0, &h));
  std::mt19937 rng(seed);
  uint32_t n = 0;
  CHECK(ace_record_count(h, &n));
  for (long i = 1; i <= count; ++i) {
    const uint32_t r = 1 + static_cast<uint32_t>(rng() % n);
    CHECK(ace_go_to(h, r));
    if (ace_lock_record(h, 0) != ACE_OK) continue;
    std::string t = memo_text(r, seed * 100000u + static_cast<uint32_t>(i), memo_length(rng));
    RETRY(ace_set_string(h, kNote, t.c_str(), static_cast<uint32_t>(t.size())));
    RETRY(ace_unlock_record(h, 0));
  }
  return ace_close_table(h) == ACE_OK ? 0 : 3;
}

int memoreader(const char* path, long count) {
  ACE_HANDLE h;
  CHECK(ace_open_table(path, nullptr, ACE_TABLE_CDX, 0, &h));
  uint32_t n = 0;
  CHECK(ace_record_count(h, &n));
  std::vector<char> buf(16 * 1024);
  for (long i = 0; i < count; ++i) {
    const uint32_t r = 1 + static_cast<uint32_t>(i % n);
    CHECK(ace_go_to(h, r));
    uint32_t len = static_cast<uint32_t>(buf.size());
    CHECK(ace_get_string(h, kNote, buf.data(), &len));
    std::string text(buf.data(), len);
    if (!memo_right(r, text)) {
      std::fprintf(stderr, "read %ld: record %u's memo is mixed: %.40s...\n", i, static_cast<unsigned>(r),
                   text.c_str());
      return 1;
    }
  }
  std::printf("%ld memo reads whole\n", count);
  return ace_close_table(h) == ACE_OK ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return std::fprintf(stderr, "usage: reader_tool MODE TABLE ...\n"), 2;
  const std::string mode = argv[1];
  const char* path = argv[2];
  auto arg = [&](int i) { return static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10)); };
  if (mode == "create" && argc == 5) return create(path, arg(3), arg(4));
  if (mode == "keywriter" && argc == 6) return keywriter(path, arg(3), arg(4), arg(5));
  if (mode == "keyreader" && argc == 6) return keyreader(path, arg(3), arg(4), arg(5));
  if (mode == "memowriter" && argc == 5) return memowriter(path, arg(3), arg(4));
  if (mode == "memoreader" && argc == 4) return memoreader(path, arg(3));
  return std::fprintf(stderr, "usage: reader_tool MODE TABLE ...\n"), 2;
}
