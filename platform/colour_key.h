// Colour-keyed transparency of the dialog's picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

// The most bytes a picture's pixels may take (64 M pixels of 32 bits): far beyond
// any dialog's picture, and far from the limits of a 32-bit program's memory.
inline constexpr std::uint64_t kMaxPictureBytes = std::uint64_t{1} << 28;

// How many 32-bit pixels a picture of width x height has: 0 when a side is not
// positive or when the pixels would take more than max_bytes. Computed without
// wrapping, so a size whose product wraps around in a 32-bit program is refused
// instead of giving a small buffer that drawing would overrun.
std::size_t picture_pixels(std::int64_t width, std::int64_t height,
                           std::uint64_t max_bytes = kMaxPictureBytes);

// Pixels are 0x00RRGGBB, rows top-down. Every pixel whose colour equals the top-left
// pixel's becomes `replacement`; the high byte is ignored when comparing.
void apply_colour_key(std::vector<std::uint32_t>& pixels, std::uint32_t replacement);

}  // namespace plat
