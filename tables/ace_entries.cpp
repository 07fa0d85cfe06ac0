#include "ace_entries.h"

#include "ace32.h"

namespace tbl {

namespace {
// Plain functions around the engine's entries, whose calling convention differs.
uint32_t call_exit() { return ace_exit(); }
uint32_t call_date_format(const char* f) { return ace_set_date_format(f); }
uint32_t call_epoch(uint16_t e) { return ace_set_epoch(e); }
uint32_t call_show_deleted(uint16_t s) { return ace_show_deleted(s); }
uint32_t call_server_type(uint16_t t) { return ace_set_server_type(t); }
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

AceEntries& ace_entries() {
  static AceEntries e{call_exit, call_date_format, call_epoch, call_show_deleted, call_server_type};
  return e;
}

}  // namespace tbl
