// The engine's side of each workload, through the C interface as the table
// routines call it: an append is ace_append, then the record lock's two calls
// (the new record is locked already, so the routine only lets the others go),
// then the field writes; a change is a move, the lock, the field writes.
#include <cstdio>
#include <cstring>
#include <random>

#include "ace32.h"
#include "ace32_errors.h"
#include "rows.h"
#include "workloads.h"

namespace wl {
namespace {

uint32_t set_text(ACE_HANDLE h, uint16_t field, const char* text) {
  return ace_set_string(h, field, text, static_cast<uint32_t>(std::strlen(text)));
}

// The routines' record lock: is the current record locked already? The other
// records' locks go; the current record is locked unless it was.
uint32_t routine_lock(ACE_HANDLE h) {
  uint16_t held = 0;
  if (uint32_t r = ace_is_locked(h, 0, &held)) return r;
  if (uint32_t r = ace_unlock_others(h, 0)) return r;
  return held ? ACE_OK : ace_lock_record(h, 0);
}

Run failed(const char* what, long at) {
  std::printf("engine: %s failed at %ld: %s\n", what, at, engine_error().c_str());
  return Run{};
}

bool create_with_tags(const std::string& path, const char* fields, const WideTag* tags, size_t count) {
  ACE_HANDLE h = 0;
  std::remove(path.c_str());
  if (ace_create_table(path.c_str(), nullptr, fields, ACE_TABLE_CDX, ACE_OPEN_EXCLUSIVE, &h)) return false;
  for (size_t i = 0; i < count; ++i)
    if (ace_create_index(h, nullptr, tags[i].name, tags[i].key, nullptr, 0, nullptr)) return ace_close_table(h), false;
  return ace_close_table(h) == ACE_OK;
}

ACE_HANDLE open_shared(const std::string& path) {
  ACE_HANDLE h = 0;
  return ace_open_table(path.c_str(), nullptr, ACE_TABLE_CDX, 0, &h) ? 0 : h;
}

}  // namespace

std::string engine_error() {
  uint32_t number = 0, text_length = 256;
  int32_t os = 0;
  char text[256] = {};
  ace_get_last_error(&number, &os, nullptr, nullptr, text, &text_length);
  return std::to_string(number) + " (os " + std::to_string(os) + ") " + text;
}

bool engine_make_narrow(const std::string& path) {
  const WideTag tags[] = {{"NAME", "NAME", ""}, {"AMOUNT", "AMOUNT", ""}};
  return create_with_tags(path, kNarrowFields, tags, 2);
}

const char* engine_append_row(uint32_t h, long i, long* refused, uint32_t* recno) {
  char name[32];
  double amount;
  narrow_row(i, name, &amount);
  uint32_t r;
  while ((r = ace_append(h)) == ACE_ERR_APPEND_LOCK) ++*refused;
  if (r) return "ace_append";
  // Asked before the field writes: every entry first writes the fields
  // written before it, so asked after them it would write them on its own,
  // a change to the tags of its own, where the next append takes them along.
  if (ace_recno(h, recno)) return "ace_recno";
  if (routine_lock(h)) return "the record lock";
  if (set_text(h, 1, name) || ace_set_double(h, 2, amount)) return "a field write";
  return nullptr;
}

Run engine_append(const std::string& path, long n) {
  if (!engine_make_narrow(path)) return failed("create", 0);
  ACE_HANDLE h = open_shared(path);
  if (!h) return failed("open", 0);
  long refused = 0;
  uint32_t recno = 0;
  Stopwatch watch;
  for (long i = 0; i < n; ++i)
    if (const char* call = engine_append_row(h, i, &refused, &recno)) return ace_close_table(h), failed(call, i);
  // The last record's fields are written when the table closes: inside the time.
  if (ace_close_table(h)) return failed("close", n);
  return watch.stop(n);
}

Run engine_seek(const std::string& path, long n, long count) {
  ACE_HANDLE h = open_shared(path);
  if (!h || ace_set_order_by_name(h, "NAME")) return failed("open", 0);
  std::mt19937_64 random(42);
  long found_all = 0;
  double sum = 0;
  Stopwatch watch;
  for (long k = 0; k < count; ++k) {
    char name[32];
    double amount = 0;
    narrow_row(static_cast<long>(random() % static_cast<uint64_t>(n)), name, &amount);
    uint16_t found = 0;
    if (ace_seek(h, name, static_cast<uint32_t>(std::strlen(name)), 0, &found) ||
        (found && ace_get_double(h, 2, &amount)))
      return ace_close_table(h), failed("seek", k);
    found_all += found;
    sum += amount;
  }
  Run run = watch.stop(count);
  ace_close_table(h);
  if (found_all != count) return failed("seek (keys not found)", found_all);
  (void)sum;
  return run;
}

Run engine_update(const std::string& path, long n, long count) {
  ACE_HANDLE h = open_shared(path);
  if (!h) return failed("open", 0);
  std::mt19937_64 random(7);
  Stopwatch watch;
  for (long k = 0; k < count; ++k) {
    const uint32_t r = static_cast<uint32_t>(random() % static_cast<uint64_t>(n)) + 1;
    char name[32];
    new_name(random(), name);
    if (ace_go_to(h, r) || routine_lock(h) || set_text(h, 1, name)) return ace_close_table(h), failed("update", k);
  }
  // The last change goes out with the locks.
  if (ace_unlock_all(h) || ace_close_table(h)) return failed("close", count);
  return watch.stop(count);
}

Run engine_wide(const std::string& path, long rows) {
  if (!create_with_tags(path, kWideFields, kWideTags, sizeof kWideTags / sizeof kWideTags[0]))
    return failed("create", 0);
  ACE_HANDLE h = open_shared(path);
  if (!h) return failed("open", 0);
  Stopwatch watch;
  for (long i = 0; i < rows; ++i) {
    WideRow w;
    wide_row(i, &w);
    if (ace_append(h) || routine_lock(h) || set_text(h, 1, w.docno) || ace_set_julian(h, 2, w.docdate) ||
        set_text(h, 3, w.custcode) || set_text(h, 4, w.custname) || set_text(h, 5, w.account) ||
        set_text(h, 6, w.concept) || ace_set_double(h, 7, w.amount) || ace_set_double(h, 8, w.tax) ||
        ace_set_double(h, 9, w.total) || set_text(h, 10, w.currency) || ace_set_double(h, 11, w.rate) ||
        ace_set_julian(h, 12, w.duedate) || ace_set_logical(h, 13, w.paid) || set_text(h, 14, w.series) ||
        ace_set_double(h, 15, w.lineno) || set_text(h, 16, w.userid) || ace_set_julian(h, 17, w.created) ||
        set_text(h, 18, w.reference) || set_text(h, 19, w.dept) || set_text(h, 20, w.project))
      return ace_close_table(h), failed("wide append", i);
  }
  if (ace_close_table(h)) return failed("close", rows);
  return watch.stop(rows);
}

}  // namespace wl
