// Replaces the global operator new and delete with malloc and free plus a count.
// Each block carries its size in a header of one maximal alignment in front of it,
// so delete knows what it gives back whichever form of delete is called.
#include "heap_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace heap_counter {

namespace {

std::atomic<std::size_t> g_held{0};
std::atomic<std::size_t> g_peak{0};

constexpr std::size_t kHeader = alignof(std::max_align_t);

void* take(std::size_t size) noexcept {
  if (size > static_cast<std::size_t>(-1) - kHeader) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!block) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  const std::size_t now = g_held.fetch_add(size) + size;
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return block + kHeader;
}

void give(void* p) noexcept {
  if (!p) return;
  unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
  g_held.fetch_sub(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

void* take_or_throw(std::size_t size) {
  if (void* p = take(size)) return p;
  throw std::bad_alloc();
}

}  // namespace

std::size_t held() { return g_held.load(); }
std::size_t peak() { return g_peak.load(); }
void reset_peak() { g_peak.store(g_held.load()); }

}  // namespace heap_counter

void* operator new(std::size_t size) { return heap_counter::take_or_throw(size); }
void* operator new[](std::size_t size) { return heap_counter::take_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return heap_counter::take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return heap_counter::take(size); }
void operator delete(void* p) noexcept { heap_counter::give(p); }
void operator delete[](void* p) noexcept { heap_counter::give(p); }
void operator delete(void* p, std::size_t) noexcept { heap_counter::give(p); }
void operator delete[](void* p, std::size_t) noexcept { heap_counter::give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { heap_counter::give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { heap_counter::give(p); }
