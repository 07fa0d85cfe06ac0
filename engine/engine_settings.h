// Engine-wide settings the program hands over at start-up. They sit below every
// layer that reads them (the C interface and the order layer).
#pragma once

#include <cstdint>
#include <string>

namespace ace {

struct EngineSettings {
  std::string date_format = "mm/dd/yy";
  uint16_t epoch = 1900;
  bool show_deleted = true;
  uint16_t server_type = 1;
};

EngineSettings& settings();

}  // namespace ace
