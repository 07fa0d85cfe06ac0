// Fuzzes whole tables: the input is a table, its memo file and its bag packed
// together (damage_checks.h's pack; seeds made from the sample tables by
// pack_table_seeds.py). Each input is written to a folder and every promise of
// damage_checks.h is checked on it: verify against the readers, no read-only
// command writing, reindex and compact losing no readable record or memo. A
// broken promise aborts, so libFuzzer keeps the input.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "damage_checks.h"

namespace dc = damage_checks;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string dbf, memo, bag;
  if (!dc::unpack(data, size, &dbf, &memo, &bag)) return 0;
  static const dc::fs::path dir =
      dc::fs::temp_directory_path() / ("ace_fuzz_table_files_" + std::to_string(::getpid()));
  dc::fs::remove_all(dir);
  dc::fs::create_directories(dir);
  dc::spill(dir / "t.dbf", dbf);
  // The memo file under both names a table's kind may look for.
  dc::spill(dir / "t.fpt", memo);
  dc::spill(dir / "t.dbt", memo);
  dc::spill(dir / "t.cdx", bag);
  dc::Figures f;
  dc::check_table(dir, "t.dbf", dir.string() + "_work", "input", &f);
  ace_exit();
  dc::fs::remove_all(dir);
  if (f.broken.empty()) return 0;
  for (const auto& b : f.broken) std::fprintf(stderr, "broken promise: %s\n", b.c_str());
  std::abort();
}
