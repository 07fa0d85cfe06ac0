#include "platform/text_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "fake_file_system.h"
#include "platform/files.h"

namespace {

using Source = testing_support::FakeFileSystem::StringSource;

// MEMOREAD's content for a given file content, through the same fake.
std::string memoread(const std::string& content) {
  testing_support::FakeFileSystem fs;
  fs.entries["f"] = {content, content.size()};
  return plat::MEMOREAD(fs, "f");
}

TEST(TextSearch, AtAndAscan) {
  EXPECT_EQ(plat::AT("2010/1", "ab2010/1"), 3u);
  EXPECT_EQ(plat::AT("2010/1", ""), 0u);
  EXPECT_EQ(plat::AT("", "abc"), 0u);
  EXPECT_EQ(plat::AT("2010/1", std::string("\0" "2010/1", 7)), 2u);
  const std::vector<std::string> list = {"C:\\Halvoren\\Acc2", "C:\\Halvoren\\Acc"};
  EXPECT_EQ(plat::ASCAN(list, "C:\\Halvoren\\Acc"), 2u);
  EXPECT_EQ(plat::ASCAN(list, "C:\\Halvoren\\acc"), 0u);
  EXPECT_EQ(plat::ASCAN(list, "C:\\Halvoren\\Ac"), 0u);
  EXPECT_EQ(plat::ASCAN({}, ""), 0u);
}

TEST(TextSearch, MemoreadLeavesOffOneFinalEndOfFileMark) {
  EXPECT_EQ(memoread("ab\x1A"), "ab");
  EXPECT_EQ(memoread("ab\x1A\x1A"), "ab\x1A");
  EXPECT_EQ(memoread("a\x1A" "b"), "a\x1A" "b");
  EXPECT_EQ(memoread("\x1A"), "");
  EXPECT_EQ(memoread(""), "");
}

// A final 0x1A is no part of the content, so a match that would end on it is no
// match; an 0x1A anywhere else is content like any other byte.
TEST(TextSearch, StreamedSearchLeavesOffTheFinalEndOfFileMark) {
  struct Case {
    const char* what;
    std::string needle, content;
    uint64_t expected;
  } cases[] = {
      {"a text that is only the mark", "\x1A", "\x1A", 0},
      {"the marker in a text that is only the mark", "2010/1", "\x1A", 0},
      {"a match ending on the final mark", "ab\x1A", "xxab\x1A", 0},
      {"the mark alone, matching only the final one", "\x1A", "xx2010/1\x1A", 0},
      {"a match ending on a mark before the end", "ab\x1A", "xab\x1Ay", 2},
      {"a match ending on the mark before the final one", "ab\x1A", "ab\x1A\x1A", 1},
      {"the mark alone, before the final one", "\x1A", "x\x1A\x1A", 2},
      {"the marker just before the final mark", "2010/1", "2010/1\x1A", 1},
      {"a later match after one that ends on no mark", "ab\x1A", "ab\x1Axab\x1A", 1},
  };
  for (const Case& c : cases) {
    for (size_t buffer = 1; buffer <= c.content.size() + 1; ++buffer) {
      Source src(c.content);
      EXPECT_EQ(plat::stream_at(c.needle, src, buffer), c.expected) << c.what << ", buffer " << buffer;
    }
    EXPECT_EQ(plat::AT(c.needle, memoread(c.content)), c.expected) << c.what << ", whole read";
  }
}

// The streamed search equals AT over the whole content for every buffer size,
// wherever the marker falls, including across two reads.
TEST(TextSearch, StreamedSearchEqualsWholeReadForEveryBufferSize) {
  std::mt19937 rng(7);
  const std::string needles[] = {"2010/1", "ab\x1A", "\x1A"};
  for (const std::string& needle : needles) {
    for (int trial = 0; trial < 200; ++trial) {
      std::string content(rng() % 40, 'x');
      for (char& c : content) c = "ab\x1A" "2010/x"[rng() % 9];
      if (rng() % 2 && !content.empty()) content.insert(rng() % content.size(), needle);
      const uint64_t expected = plat::AT(needle, memoread(content));
      for (size_t buffer = 1; buffer <= content.size() + 1; ++buffer) {
        Source src(content);
        ASSERT_EQ(plat::stream_at(needle, src, buffer), expected)
            << "needle " << needle.size() << " buffer " << buffer << " content " << content;
      }
    }
  }
}

}  // namespace
