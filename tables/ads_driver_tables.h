// The "ADS" driver's tables: a TableDriver over the client engine's C interface
// (ace32.h). Engine error numbers become error objects (subsystem "ADSCDX" and so
// on, subcode the engine's number, with its OS code and file name).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "table_driver.h"

namespace tbl {

class AdsTableDriver : public TableDriver {
 public:
  // file_type: the driver's current file type (1 NTX, 2 CDX, 3 ADT).
  explicit AdsTableDriver(std::function<int()> file_type);

  std::string index_extension() const override;
  Status open(const OpenRequest& request, std::unique_ptr<Table>* out) override;

 private:
  std::function<int()> file_type_;
};

// The error object for the engine's last failure, numbered `result`: generic code
// and description as ace32_errors.h lays them down for that number.
plat::Error ads_error(uint32_t result, int file_type);
// The generic code ace32_errors.h gives an engine error number; 0 for a number it
// does not list.
int ads_generic_code(uint32_t number);

}  // namespace tbl
