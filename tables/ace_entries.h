// The client engine's start-up entries as the "ADS" driver calls them. The table
// points at the engine's exports; a test swaps in recorders to see the calls.
#pragma once

#include <cstdint>

namespace tbl {

struct AceEntries {
  uint32_t (*exit_engine)();                        // entry 3
  uint32_t (*set_date_format)(const char* format);  // entry 135
  uint32_t (*set_epoch)(uint16_t epoch);            // entry 140
  uint32_t (*show_deleted)(uint16_t show);          // entry 156
  uint32_t (*set_server_type)(uint16_t type);       // entry 201
};

AceEntries& ace_entries();

// The record-lock entries the "ADS" driver's tables call (RLOCK). A test swaps
// them to act as another user between two calls of the driver.
struct AceLockEntries {
  uint32_t (*lock_record)(uint32_t table, uint32_t recno);                 // entry 425
  uint32_t (*unlock_record)(uint32_t table, uint32_t recno);               // entry 426
  uint32_t (*unlock_all)(uint32_t table);                                  // entry 427
  uint32_t (*is_locked)(uint32_t table, uint32_t recno, uint16_t* locked); // entry 429
  uint32_t (*unlock_others)(uint32_t table, uint32_t keep);                // entry 438
};

AceLockEntries& ace_lock_entries();

}  // namespace tbl
