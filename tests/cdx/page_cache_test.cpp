// The page cache by offset: a page is found only at its own offset, whatever
// else is cached near it or far from it, and erasing or clearing forgets
// exactly what it should and moves the generation.
#include <gtest/gtest.h>

#include <string>

#include "cdx/page_cache.h"

using namespace ace::cdx;

namespace {

TEST(PageCache, FindsEachPageAtItsOwnOffsetOnly) {
  PageCache cache;
  // Neighbours, the first and last page of a block of the table, and the last
  // page a bag can have.
  const uint32_t cached[] = {0x400, 0x600, 0x1FE00, 0x20000, 0xFFFFFC00};
  for (uint32_t offset : cached) cache.at(offset).node.offset = offset;
  for (uint32_t offset : cached) {
    const CachedPage* c = cache.find(offset);
    ASSERT_NE(c, nullptr) << offset;
    EXPECT_EQ(c->node.offset, offset);
    EXPECT_EQ(&cache.at(offset), c) << "at() made a second entry";
  }
  // Inside a cached page, beside one, in a block never made, past the end.
  for (uint32_t offset : {0x401u, 0x5FFu, 0x200u, 0x800u, 0x40000u, 0xFFFFFE00u, 0xFFFFFFFFu})
    EXPECT_EQ(cache.find(offset), nullptr) << std::hex << offset;
}

TEST(PageCache, EraseAndClearForgetAndMoveTheGeneration) {
  PageCache cache;
  for (uint32_t offset : {0x400u, 0x600u, 0x20000u}) cache.at(offset).node.offset = offset;
  uint64_t g = cache.generation();
  cache.erase(0x600);
  EXPECT_EQ(cache.find(0x600), nullptr);
  EXPECT_NE(cache.find(0x400), nullptr);
  EXPECT_NE(cache.find(0x20000), nullptr);
  EXPECT_NE(cache.generation(), g);
  g = cache.generation();
  cache.clear();
  EXPECT_NE(cache.generation(), g);
  for (uint32_t offset : {0x400u, 0x20000u}) EXPECT_EQ(cache.find(offset), nullptr);
  cache.at(0x20000).node.offset = 0x20000;  // usable again after clearing
  EXPECT_EQ(cache.find(0x20000)->node.offset, 0x20000u);
}

// Entries hold heap memory of their own (keys past what they keep in place);
// the sanitizers' leak check holds erase, clear and the cache's end to freeing
// it, and a page cached where one was erased starts empty. So many pages take
// the pool past its small runs, into large blocks.
TEST(PageCache, ErasedEntriesAreFreedAndComeBackEmpty) {
  PageCache cache;
  const std::string keys(kInPlaceKeyBytes + 400, 'k');
  const auto fill = [&](CachedPage& c) { c.node.keys.assign(keys.data(), keys.data() + keys.size()); };
  for (uint32_t page = 1; page <= 3000; ++page) fill(cache.at(page * 0x200));
  EXPECT_GT(cache.large_runs(), 0u);
  for (uint32_t page = 1; page <= 3000; page += 2) cache.erase(page * 0x200);
  for (uint32_t page = 3001; page <= 4500; ++page) {
    CachedPage& c = cache.at(page * 0x200);
    EXPECT_TRUE(c.node.keys.empty() && c.node.recnos.empty()) << page;
    fill(c);
  }
  for (uint32_t page = 1; page <= 4500; ++page)
    EXPECT_EQ(cache.find(page * 0x200) != nullptr, page > 3000 || page % 2 == 0) << page;
  cache.clear();
  EXPECT_EQ(cache.large_runs(), 0u);
  fill(cache.at(0x200));  // and one left for the cache's end to free
}

}  // namespace
