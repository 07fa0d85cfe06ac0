#include "engine_settings.h"

namespace ace {

EngineSettings& settings() {
  static EngineSettings s;
  return s;
}

}  // namespace ace
