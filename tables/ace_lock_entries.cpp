#include "ace_entries.h"

#include "ace32.h"

// Apart from the start-up entries, so that a program that only starts the engine
// (the installer) links, and imports, those five alone.
namespace tbl {

namespace {
// Plain functions around the engine's entries, whose calling convention differs.
uint32_t call_lock_record(uint32_t t, uint32_t r) { return ace_lock_record(t, r); }
uint32_t call_unlock_record(uint32_t t, uint32_t r) { return ace_unlock_record(t, r); }
uint32_t call_unlock_all(uint32_t t) { return ace_unlock_all(t); }
uint32_t call_is_locked(uint32_t t, uint32_t r, uint16_t* l) { return ace_is_locked(t, r, l); }
uint32_t call_unlock_others(uint32_t t, uint32_t keep) { return ace_unlock_others(t, keep); }
}  // namespace

AceLockEntries& ace_lock_entries() {
  static AceLockEntries e{call_lock_record, call_unlock_record, call_unlock_all, call_is_locked,
                          call_unlock_others};
  return e;
}

}  // namespace tbl
