// Entries added to or taken from a packed leaf in place give the very page that
// packing all its entries afresh gives (or, after a removal, the same entries in
// the page's wider entry size), or the patch declines and leaves the page alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cdx/leaf_page.h"

namespace {

using ace::cdx::Node;

bool pack(const Node& n, char filler, uint8_t* page) {
  std::vector<const char*> keys(n.count());
  for (size_t i = 0; i < n.count(); ++i) keys[i] = n.key(i);
  return ace::cdx::encode_leaf(n.attr, n.left, n.right, n.key_len, filler, keys.data(), n.recnos.data(),
                               n.count(), page);
}

struct Shape {
  const char* what;
  int key_len;
  char filler;
  int alphabet;      // distinct bytes in a key; few make long shared prefixes
  uint32_t max_recno;
  char first = 'A';  // the alphabet's first byte
};

const Shape kShapes[] = {
    {"character keys with blanks", 20, ' ', 4, 5000},
    {"binary keys with zero tails", 8, '\0', 3, 70000},
    {"one-byte keys", 1, ' ', 200, 300},
    {"long keys", 120, ' ', 2, 100},
    {"character keys sharing blanks with the filler", 12, ' ', 3, 900, ' '},
};

// Outside readers rebuild a key from the bytes the previous entry stores, not
// from its filler: no duplicate count may reach past those bytes.
void expect_counts_within_stored(const uint8_t* page, int key_len) {
  const size_t n = page[2] | (page[3] << 8);
  const int rec_bits = page[20], dup_bits = page[21], eb = page[23];
  int prev_kept = 0;
  for (size_t i = 0; i < n; ++i) {
    uint64_t v = 0;
    for (int b = eb - 1; b >= 0; --b) v = (v << 8) | page[24 + i * static_cast<size_t>(eb) + static_cast<size_t>(b)];
    const int dup = static_cast<int>((v >> rec_bits) & ((1u << dup_bits) - 1));
    const int trail = static_cast<int>((v >> (rec_bits + dup_bits)) & ((1u << page[22]) - 1));
    if (i > 0) {
      ASSERT_LE(dup, prev_kept) << "entry " << i;
    }
    prev_kept = key_len - trail;
  }
}

// `node` with one random entry of the shape added in key order; *at is where.
Node with_random_entry(const Node& node, const Shape& sh, std::mt19937& rng, size_t* at) {
  std::string key(static_cast<size_t>(sh.key_len), sh.filler);
  const size_t used = rng() % (key.size() + 1);
  for (size_t i = 0; i < used; ++i) key[i] = static_cast<char>(sh.first + rng() % sh.alphabet);
  const uint32_t recno = 1 + static_cast<uint32_t>(rng() % sh.max_recno);
  *at = 0;
  while (*at < node.count() && std::memcmp(node.key(*at), key.data(), key.size()) < 0) ++*at;
  Node after = node;
  after.keys.insert(*at * key.size(), key.data(), key.size());
  after.recnos.insert(after.recnos.begin() + static_cast<long>(*at), recno);
  return after;
}

TEST(LeafPatch, EqualsPackingAfresh) {
  for (const Shape& sh : kShapes) {
    SCOPED_TRACE(sh.what);
    std::mt19937 rng(7);
    size_t patched = 0, declined = 0;
    for (int round = 0; round < 40; ++round) {
      Node node;
      node.attr = 0x02;
      node.key_len = sh.key_len;
      uint8_t page[512];
      ASSERT_TRUE(pack(node, sh.filler, page));
      for (;;) {
        size_t at = 0;
        Node after = with_random_entry(node, sh, rng, &at);

        uint8_t fresh[512], patched_page[512];
        std::memcpy(patched_page, page, sizeof page);
        const bool fits = pack(after, sh.filler, fresh);
        if (fits) expect_counts_within_stored(fresh, sh.key_len);
        if (ace::cdx::patch_leaf_insert(patched_page, after, at, sh.filler)) {
          ASSERT_TRUE(fits);
          ASSERT_EQ(0, std::memcmp(fresh, patched_page, sizeof fresh)) << "entry " << at << " of " << after.count();
          ++patched;
        } else {
          ASSERT_EQ(0, std::memcmp(page, patched_page, sizeof page)) << "a declined patch changed the page";
          ++declined;
        }
        if (!fits) break;
        node = std::move(after);
        std::memcpy(page, fresh, sizeof page);
      }
    }
    // Both ways were taken: full pages and wider record numbers decline.
    EXPECT_GT(patched, 0u);
    EXPECT_GT(declined, 0u);
  }
}

// Entries taken out one by one, at random places, down to one entry.
TEST(LeafPatch, RemovalsKeepEveryOtherEntry) {
  for (const Shape& sh : kShapes) {
    SCOPED_TRACE(sh.what);
    std::mt19937 rng(11);
    size_t same_bytes = 0;
    for (int round = 0; round < 40; ++round) {
      // A full page of sorted random entries.
      Node node;
      node.attr = 0x02;
      node.key_len = sh.key_len;
      for (;;) {
        size_t at = 0;
        Node more = with_random_entry(node, sh, rng, &at);
        uint8_t probe[512];
        if (!pack(more, sh.filler, probe)) break;
        node = std::move(more);
      }
      uint8_t page[512];
      ASSERT_TRUE(pack(node, sh.filler, page));
      while (node.count() > 1) {
        const size_t at = rng() % node.count();
        Node after = node;
        after.keys.erase(at * static_cast<size_t>(sh.key_len), static_cast<size_t>(sh.key_len));
        after.recnos.erase(after.recnos.begin() + static_cast<long>(at));
        uint8_t patched[512];
        std::memcpy(patched, page, sizeof page);
        ASSERT_TRUE(ace::cdx::patch_leaf_remove(patched, after, at, sh.filler)) << "entry " << at;
        expect_counts_within_stored(patched, sh.key_len);
        uint8_t fresh[512];
        ASSERT_TRUE(pack(after, sh.filler, fresh));
        if (fresh[23] == patched[23]) {
          ASSERT_EQ(0, std::memcmp(fresh, patched, sizeof fresh)) << "entry " << at << " of " << node.count();
          ++same_bytes;
        }
        Node read;
        std::string why;
        ASSERT_TRUE(ace::cdx::decode_leaf(patched, 0, sh.key_len, sh.filler, &read, &why)) << why;
        ASSERT_EQ(read.keys, after.keys);
        ASSERT_EQ(read.recnos, after.recnos);
        node = std::move(after);
        std::memcpy(page, patched, sizeof page);
      }
    }
    EXPECT_GT(same_bytes, 0u);
  }
}

}  // namespace

namespace {

std::string keys_of(const Node& n) { return std::string(n.keys.data(), n.keys.size()); }

// A leaf as bags written before the rule above have it: "AB" then "AB C" with a
// duplicate count of 3, reaching into the first key's trailing blanks. Four-byte
// keys, one-byte entries: record number 2 bits, counts 3 bits each.
void old_style_leaf(uint8_t* page) {
  std::memset(page, 0, 512);
  page[0] = 0x03;  // root and leaf
  page[2] = 2;     // entries
  std::memset(page + 4, 0xFF, 8);
  page[12] = 483 & 0xFF;  // free bytes: 488 - 2 entries - 3 key bytes
  page[13] = 483 >> 8;
  page[14] = 0x03;
  page[18] = page[19] = 0x07;
  page[20] = 2;
  page[21] = page[22] = 3;
  page[23] = 1;
  uint8_t* area = page + 24;
  area[0] = 1 | (0 << 2) | (2 << 5);  // record 1, trailing 2: "AB"
  area[1] = 2 | (3 << 2) | (0 << 5);  // record 2, 3 shared: "AB " + "C"
  area[486] = 'A';
  area[487] = 'B';
  area[485] = 'C';
}

}  // namespace

// Such leaves read as they always did, and take patches.
TEST(LeafPatch, OldStyleCountsStillReadAndPatch) {
  uint8_t page[512];
  old_style_leaf(page);
  Node node;
  std::string why;
  ASSERT_TRUE(ace::cdx::decode_leaf(page, 0x600, 4, ' ', &node, &why)) << why;
  EXPECT_EQ(keys_of(node), "AB  AB C");
  Node after = node;
  after.keys.insert(0, "AA  ", 4);
  after.recnos.insert(after.recnos.begin(), 3);
  ASSERT_TRUE(ace::cdx::patch_leaf_insert(page, after, 0, ' '));
  Node read;
  ASSERT_TRUE(ace::cdx::decode_leaf(page, 0x600, 4, ' ', &read, &why)) << why;
  EXPECT_EQ(read.keys, after.keys);
  EXPECT_EQ(std::vector<uint32_t>(read.recnos.begin(), read.recnos.end()), (std::vector<uint32_t>{3, 1, 2}));
  after.keys.erase(4, 4);
  after.recnos.erase(after.recnos.begin() + 1);
  ASSERT_TRUE(ace::cdx::patch_leaf_remove(page, after, 1, ' '));
  ASSERT_TRUE(ace::cdx::decode_leaf(page, 0x600, 4, ' ', &read, &why)) << why;
  EXPECT_EQ(keys_of(read), "AA  AB C");
  expect_counts_within_stored(page, 4);
}

// A leaf whose stated free space is not what its entries leave (written so by
// another program, or damaged) is never patched: the patches trust that count
// for the key bytes they do not read, so such a page is packed afresh instead.
TEST(LeafPatch, StatedFreeSpaceThatDisagreesIsPackedAfresh) {
  uint8_t page[512];
  old_style_leaf(page);
  page[12] = 480 & 0xFF;  // three bytes short of what the entries leave
  page[13] = 480 >> 8;
  Node node;
  std::string why;
  ASSERT_TRUE(ace::cdx::decode_leaf(page, 0x600, 4, ' ', &node, &why)) << why;
  ASSERT_NE(node.stated_free, node.counted_free);
  uint8_t before[512];
  std::memcpy(before, page, sizeof page);
  Node added = node;
  added.keys.append("AC  ", 4);
  added.recnos.push_back(3);
  EXPECT_FALSE(ace::cdx::patch_leaf_insert(page, added, 2, ' '));
  Node removed = node;
  removed.keys.erase(0, 4);
  removed.recnos.erase(removed.recnos.begin());
  EXPECT_FALSE(ace::cdx::patch_leaf_remove(page, removed, 0, ' '));
  EXPECT_EQ(0, std::memcmp(before, page, sizeof page));
}

// An entry given another record number keeps its key and its neighbours; a
// number wider than the page's record-number bits is declined.
TEST(LeafPatch, RecordNumberChangesInPlace) {
  for (const Shape& sh : kShapes) {
    SCOPED_TRACE(sh.what);
    std::mt19937 rng(5);
    Node node;
    node.attr = 0x02;
    node.key_len = sh.key_len;
    for (;;) {
      size_t at = 0;
      Node more = with_random_entry(node, sh, rng, &at);
      uint8_t probe[512];
      if (!pack(more, sh.filler, probe)) break;
      node = std::move(more);
    }
    uint8_t page[512];
    ASSERT_TRUE(pack(node, sh.filler, page));
    const int rec_bits = page[20];
    for (size_t at = 0; at < node.count(); ++at) {
      const uint32_t to = static_cast<uint32_t>(rng() % ((1ull << rec_bits) - 1)) + 1;
      ASSERT_TRUE(ace::cdx::patch_leaf_recno(page, at, to)) << "entry " << at;
      node.recnos[at] = to;
      Node read;
      std::string why;
      ASSERT_TRUE(ace::cdx::decode_leaf(page, 0, sh.key_len, sh.filler, &read, &why)) << why;
      ASSERT_EQ(read.keys, node.keys);
      ASSERT_EQ(read.recnos, node.recnos);
    }
    uint8_t before[512];
    std::memcpy(before, page, sizeof page);
    if (rec_bits < 32) {
      EXPECT_FALSE(ace::cdx::patch_leaf_recno(page, 0, static_cast<uint32_t>(1ull << rec_bits)));
    }
    EXPECT_FALSE(ace::cdx::patch_leaf_recno(page, node.count(), 1));
    EXPECT_EQ(0, std::memcmp(before, page, sizeof page));
  }
}

// The counts every packed entry stores, against their definitions byte by byte:
// keys of every length up to two words and more, filler inside and at the ends.
TEST(LeafCounts, EqualTheirDefinitions) {
  std::mt19937 rng(11);
  for (char filler : {' ', '\0'}) {
    for (int key_len = 1; key_len <= 40; ++key_len) {
      for (int round = 0; round < 200; ++round) {
        std::string a(static_cast<size_t>(key_len), filler), b = a;
        const int used = static_cast<int>(rng() % (key_len + 1));
        for (int i = 0; i < used; ++i) a[i] = (rng() % 4 == 0) ? filler : static_cast<char>('A' + rng() % 2);
        b = a;
        // b shares a random prefix with a, then may differ.
        for (int i = static_cast<int>(rng() % (key_len + 1)); i < key_len; ++i)
          if (rng() % 2) b[i] = (rng() % 3 == 0) ? filler : static_cast<char>('A' + rng() % 2);
        auto trailing = [&](const std::string& k) {
          int t = 0;
          while (t < key_len && k[key_len - 1 - t] == filler) ++t;
          return t;
        };
        const int ta = trailing(a), tb = trailing(b);
        ASSERT_EQ(ta, ace::cdx::leaf_trailing(a.data(), key_len, filler)) << '"' << a << '"';
        int d = 0;
        while (d < key_len - std::max(ta, tb) && a[d] == b[d]) ++d;
        ASSERT_EQ(d, ace::cdx::leaf_shared(a.data(), b.data(), key_len, tb, ta)) << '"' << a << "\" \"" << b << '"';
      }
    }
  }
}

// A leaf one entry too full splits at the cut nearest the middle (the upper
// one first) at which both halves pack into a page, as packing each half tells.
TEST(LeafSplit, CutsNearestTheMiddleWhereBothHalvesFit) {
  for (const Shape& sh : kShapes) {
    SCOPED_TRACE(sh.what);
    std::mt19937 rng(5);
    for (int round = 0; round < 60; ++round) {
      Node node;
      node.attr = 0x02;
      node.key_len = sh.key_len;
      uint8_t page[512];
      // Odd rounds pack unevenly: low keys that share all but their last byte,
      // beside high keys stored whole with record numbers that need wider
      // entries, so that the cut must move off the middle.
      const bool skewed = round % 2 == 1;
      for (;;) {
        size_t at = 0;
        if (!skewed) {
          node = with_random_entry(node, sh, rng, &at);
        } else {
          std::string key(static_cast<size_t>(sh.key_len), 'A');
          const bool high = rng() % 3 == 0;
          if (high) {
            for (char& c : key) c = static_cast<char>('C' + rng() % 20);
          } else {
            key.back() = static_cast<char>('A' + rng() % 2);
          }
          while (at < node.count() && std::memcmp(node.key(at), key.data(), key.size()) < 0) ++at;
          node.keys.insert(at * key.size(), key.data(), key.size());
          const uint32_t recno = high ? (1u << 20) + static_cast<uint32_t>(rng() % 1000) : 1 + static_cast<uint32_t>(rng() % 50);
          node.recnos.insert(node.recnos.begin() + static_cast<long>(at), recno);
        }
        if (!pack(node, sh.filler, page)) break;
      }
      const size_t n = node.count();
      auto half_fits = [&](size_t from, size_t to) {
        Node h;
        h.attr = node.attr;
        h.key_len = node.key_len;
        h.keys.assign(node.keys.data() + from * sh.key_len, node.keys.data() + to * sh.key_len);
        h.recnos.assign(node.recnos.begin() + static_cast<long>(from), node.recnos.begin() + static_cast<long>(to));
        return pack(h, sh.filler, page);
      };
      size_t want = 0;
      for (size_t delta = 0; delta < n && want == 0; ++delta)
        for (size_t cand : {n / 2 + delta, n / 2 - std::min(delta, n / 2)})
          if (cand != 0 && cand < n && half_fits(0, cand) && half_fits(cand, n)) {
            want = cand;
            break;
          }
      ASSERT_NE(want, 0u);
      ASSERT_EQ(want, ace::cdx::leaf_split_point(node, sh.filler)) << n << " entries";
    }
  }
  // Each half at its own entry width: 41 equal binary keys of small record
  // numbers (2-byte entries, no key bytes), then 41 distinct keys of record
  // numbers past 65,535 (4-byte entries, 8 key bytes each). At the middle the
  // upper half needs 492 bytes; one more entry on the left makes it fit.
  Node node;
  node.attr = 0x02;
  node.key_len = 8;
  for (uint32_t i = 0; i < 82; ++i) {
    std::string key(8, 'A');
    if (i >= 41) key[0] = static_cast<char>('B' + i - 41);
    node.keys.append(key.data(), key.size());
    node.recnos.push_back(i < 41 ? i + 1 : 70000 + i);
  }
  EXPECT_EQ(42u, ace::cdx::leaf_split_point(node, '\0'));
}
