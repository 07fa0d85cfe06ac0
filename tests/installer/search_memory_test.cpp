// The marker search holds a bounded amount of memory whatever the size of the
// version table: a table of tens of megabytes is made up as it is read, and the
// bytes this program holds on its heap are counted while the search runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "heap_counter.h"
#include "install_search.h"
#include "platform/text_search.h"

namespace {

constexpr char kMarker[] = "2010/1";

// `length` bytes of filler with the marker at `marker_at` (none when it lies beyond).
class GeneratedSource : public plat::ByteSource {
 public:
  GeneratedSource(uint64_t length, uint64_t marker_at) : length_(length), marker_at_(marker_at) {}
  bool read(char* buf, size_t cap, size_t* got) override {
    *got = static_cast<size_t>(std::min<uint64_t>(cap, length_ - pos_));
    std::memset(buf, '2', *got);
    for (uint64_t p = std::max(pos_, marker_at_); p < std::min(pos_ + *got, marker_at_ + 6); ++p)
      buf[p - pos_] = kMarker[p - marker_at_];
    pos_ += *got;
    max_read = std::max(max_read, *got);
    return true;
  }
  size_t max_read = 0;

 private:
  uint64_t length_, marker_at_, pos_ = 0;
};

// One installation on drive C whose version table is a generated source.
class GeneratedTableFiles : public plat::FileSystem {
 public:
  GeneratedTableFiles(uint64_t length, uint64_t marker_at) : length_(length), marker_at_(marker_at) {}
  std::vector<std::string> directory(const std::string&) override { return {"Big"}; }
  bool exists(const std::string&) override { return true; }
  std::unique_ptr<plat::ByteSource> open_read(const std::string&) override {
    return std::make_unique<GeneratedSource>(length_, marker_at_);
  }
  uint64_t size(const std::string&) override { return 6750208; }
  bool copy(const std::string&, const std::string&) override { return true; }

 private:
  uint64_t length_, marker_at_;
};

constexpr uint64_t kLength = 24ull << 20;
constexpr size_t kBuffer = 1 << 20;
// What the search may hold beyond what was held before it: its buffer, the few
// bytes carried over between reads, and small change. Keeping what it has read
// would take tens of megabytes.
constexpr size_t kLimit = 2 * kBuffer;

TEST(SearchMemory, StreamedSearchHoldsAboutOneBuffer) {
  struct Case {
    const char* what;
    uint64_t marker_at;
    uint64_t expected;
  } cases[] = {
      {"marker cut in half by a read, near the end", kLength - 3 * kBuffer - 3, kLength - 3 * kBuffer - 2},
      {"marker at the very end", kLength - 6, kLength - 5},
      {"no marker", kLength, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GeneratedSource src(kLength, c.marker_at);
    const size_t before = heap_counter::held();
    heap_counter::reset_peak();
    const uint64_t found = plat::stream_at(kMarker, src, kBuffer);
    const size_t peak = heap_counter::peak() - before;
    EXPECT_EQ(found, c.expected);
    EXPECT_LE(src.max_read, kBuffer);
    EXPECT_GE(peak, kBuffer) << "the count sees the search's buffer";
    EXPECT_LE(peak, kLimit) << "held at the peak: " << peak;
  }
}

TEST(SearchMemory, SearchForInstallationsHoldsAboutOneBuffer) {
  for (const uint64_t marker_at : {kLength - 2 * kBuffer - 2, kLength}) {
    GeneratedTableFiles fs(kLength, marker_at);
    inst::SearchOptions options;
    options.read_buffer = kBuffer;
    const size_t before = heap_counter::held();
    heap_counter::reset_peak();
    const std::vector<std::string> accepted = inst::find_installations(fs, "C", options);
    const size_t peak = heap_counter::peak() - before;
    EXPECT_EQ(accepted.size(), marker_at < kLength ? 1u : 0u);
    EXPECT_LE(peak, kLimit) << "held at the peak: " << peak;
  }
}

}  // namespace
