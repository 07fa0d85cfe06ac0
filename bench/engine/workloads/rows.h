// The rows every workload writes, the same for the engine and for SQLite: the
// narrow record of the append benchmark (a name and an amount) and a wide
// accounting record of 20 fields.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace wl {

// A fixed scramble of a row number: the same rows in every run and on both sides.
inline uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Narrow rows: NAME C(20) in random order (distinct below 1,000,003 rows),
// AMOUNT N(12,2).
inline void narrow_row(long i, char (&name)[32], double* amount) {
  std::snprintf(name, sizeof name, "NAME%07ld", (i * 7919) % 1000003);
  *amount = static_cast<double>(i % 100000) * 1.5;
}

// A name no row has yet, for key updates.
inline void new_name(uint64_t k, char (&name)[32]) {
  std::snprintf(name, sizeof name, "UPD%09llu", static_cast<unsigned long long>(k % 1000000000ull));
}

constexpr const char* kNarrowFields = "NAME,C,20,0;AMOUNT,N,12,2";

// The wide record: an accounting document line of 20 fields, 246 bytes of
// fields and the deleted mark, 247 bytes a record. Its tags: the document
// number (rising, as invoices are numbered), customer and date, account, date.
constexpr const char* kWideFields =
    "DOCNO,C,10,0;DOCDATE,D;CUSTCODE,C,10,0;CUSTNAME,C,40,0;ACCOUNT,C,12,0;"
    "CONCEPT,C,40,0;AMOUNT,N,14,2;TAX,N,12,2;TOTAL,N,14,2;CURRENCY,C,3,0;"
    "RATE,N,10,4;DUEDATE,D;PAID,L;SERIES,C,4,0;LINENO,N,5,0;USERID,C,8,0;"
    "CREATED,D;REFERENCE,C,20,0;DEPT,C,6,0;PROJECT,C,13,0";
constexpr int kWideRecordLength = 247;

struct WideTag {
  const char* name;
  const char* key;      // the engine's key expression
  const char* columns;  // SQLite's index columns
};
constexpr WideTag kWideTags[] = {{"DOCNO", "DOCNO", "docno"},
                                 {"CUSTDATE", "CUSTCODE+DTOS(DOCDATE)", "custcode, docdate"},
                                 {"ACCOUNT", "ACCOUNT", "account"},
                                 {"DOCDATE", "DOCDATE", "docdate"}};

// A Julian day as "YYYYMMDD", the text a DTOS() key holds: SQLite's rows keep
// dates so.
inline std::string julian_text(int32_t julian) {
  // Fliegel and Van Flandern's conversion.
  long l = julian + 68569, n = 4 * l / 146097;
  l -= (146097 * n + 3) / 4;
  long i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  long j = 80 * l / 2447, d = l - 2447 * j / 80;
  l = j / 11;
  long m = j + 2 - 12 * l, y = 100 * (n - 49) + i + l;
  char b[40];
  std::snprintf(b, sizeof b, "%04ld%02ld%02ld", y, m, d);
  return b;
}

struct WideRow {
  char docno[16], custcode[16], custname[48], account[16], concept[48], currency[4], series[8], userid[16],
      reference[24], dept[8], project[16];
  int32_t docdate, duedate, created;  // Julian days
  std::string docdate_text, duedate_text, created_text;  // the same as "YYYYMMDD"
  double amount, tax, total, rate, lineno;
  bool paid;
};

inline void wide_row(long i, WideRow* r) {
  const uint64_t h = mix(static_cast<uint64_t>(i));
  const long cust = static_cast<long>(h % 5000), account = static_cast<long>((h >> 16) % 400);
  std::snprintf(r->docno, sizeof r->docno, "F%09ld", i);
  std::snprintf(r->custcode, sizeof r->custcode, "C%05ld", cust);
  std::snprintf(r->custname, sizeof r->custname, "CUSTOMER %05ld TRADING LTD", cust);
  std::snprintf(r->account, sizeof r->account, "4300%05ld", account);
  std::snprintf(r->concept, sizeof r->concept, "Invoice line %ld, services rendered", i);
  std::snprintf(r->currency, sizeof r->currency, "EUR");
  std::snprintf(r->series, sizeof r->series, "A%ld", i % 3);
  std::snprintf(r->userid, sizeof r->userid, "USER%02d", static_cast<int>((h >> 32) % 40));
  std::snprintf(r->reference, sizeof r->reference, "REF-%08ld", static_cast<long>((h >> 8) % 100000000));
  std::snprintf(r->dept, sizeof r->dept, "D%03d", static_cast<int>((h >> 40) % 60));
  std::snprintf(r->project, sizeof r->project, "P%06ld", static_cast<long>((h >> 24) % 2000));
  r->docdate = 2458850 + static_cast<int32_t>((h >> 20) % 1500);  // 2020 to early 2024
  r->duedate = r->docdate + 30;
  r->created = r->docdate;
  // Made for both sides alike, though only SQLite's rows take them.
  r->docdate_text = julian_text(r->docdate);
  r->duedate_text = julian_text(r->duedate);
  r->created_text = julian_text(r->created);
  r->amount = static_cast<double>((h >> 12) % 10000000) / 100.0;
  r->tax = static_cast<double>(static_cast<long long>(r->amount * 21.0 + 0.5)) / 100.0;
  r->total = r->amount + r->tax;
  r->rate = 1.0;
  r->lineno = static_cast<double>(i % 5 + 1);
  r->paid = i % 3 == 0;
}

}  // namespace wl
