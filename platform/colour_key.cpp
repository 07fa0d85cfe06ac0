#include "platform/colour_key.h"

namespace plat {

std::size_t picture_pixels(std::int64_t width, std::int64_t height, std::uint64_t max_bytes) {
  if (width <= 0 || height <= 0) return 0;
  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const std::uint64_t h = static_cast<std::uint64_t>(height);
  if (w > max_bytes / 4 / h) return 0;
  const std::uint64_t count = w * h;
  if (count > static_cast<std::size_t>(-1) / 4) return 0;
  return static_cast<std::size_t>(count);
}

void apply_colour_key(std::vector<std::uint32_t>& pixels, std::uint32_t replacement) {
  if (pixels.empty()) return;
  const std::uint32_t key = pixels.front() & 0xFFFFFFu;
  for (std::uint32_t& p : pixels) {
    if ((p & 0xFFFFFFu) == key) p = replacement;
  }
}

}  // namespace plat
