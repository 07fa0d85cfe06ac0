// The in-place array under a node's keys and record numbers, run against
// std::vector through random edits that cross its in-place capacity both
// ways, and copied and moved from either side of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cdx/inline_vector.h"

using ace::cdx::InlineVector;

namespace {

using Small = InlineVector<uint32_t, 8>;

void expect_same(const Small& v, const std::vector<uint32_t>& model, int step) {
  ASSERT_EQ(v.size(), model.size()) << "step " << step;
  for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(v[i], model[i]) << "step " << step << " at " << i;
}

TEST(InlineVector, EditsMatchAVectorAcrossTheInPlaceCapacity) {
  std::mt19937 rng(7);
  Small v;
  std::vector<uint32_t> model;
  bool spilled = false, back_in_place = false;
  for (int step = 0; step < 4000; ++step) {
    const uint32_t x = static_cast<uint32_t>(rng());
    const size_t at = model.empty() ? 0 : rng() % (model.size() + 1);
    switch (rng() % 8) {
      case 0: v.push_back(x); model.push_back(x); break;
      case 1: v.insert(v.begin() + at, x); model.insert(model.begin() + static_cast<long>(at), x); break;
      case 2: {  // a run of elements, from outside
        const std::vector<uint32_t> run(rng() % 6, x);
        v.insert(at, run.data(), run.size());
        model.insert(model.begin() + static_cast<long>(at), run.begin(), run.end());
        break;
      }
      case 3:
        if (at < model.size()) {
          const size_t n = std::min<size_t>(rng() % 4, model.size() - at);
          v.erase(at, n);
          model.erase(model.begin() + static_cast<long>(at), model.begin() + static_cast<long>(at + n));
        }
        break;
      case 4:
        if (at < model.size()) {
          v.erase(v.begin() + at);
          model.erase(model.begin() + static_cast<long>(at));
        }
        break;
      case 5: {  // the tail of itself, as a node keeps the back half when it splits
        v.assign(v.begin() + at, v.end());
        model.erase(model.begin(), model.begin() + static_cast<long>(at));
        break;
      }
      case 6: {
        const size_t n = rng() % 20;
        v.resize(n);
        model.resize(n);
        break;
      }
      case 7:
        if (rng() % 4 == 0) {  // a fresh copy, then replaced by moving it back
          Small copy(v);
          v.clear();
          v = std::move(copy);
          EXPECT_TRUE(copy.empty());
        }
        break;
    }
    expect_same(v, model, step);
    spilled |= !v.in_place();
    back_in_place |= spilled && v.in_place();
  }
  // Both ways across the capacity, or the walk proved nothing.
  EXPECT_TRUE(spilled);
  EXPECT_TRUE(back_in_place);
}

TEST(InlineVector, CopiesAndMovesFromEitherSide) {
  for (size_t n : {0u, 3u, 8u, 9u, 40u}) {
    Small a;
    for (uint32_t i = 0; i < n; ++i) a.push_back(i * 3 + 1);
    EXPECT_EQ(a.in_place(), n <= 8) << n;
    Small copy = a;
    EXPECT_TRUE(copy == a) << n;
    Small moved = std::move(copy);
    EXPECT_TRUE(moved == a) << n;
    EXPECT_TRUE(copy.empty() && copy.in_place()) << n;
    copy.push_back(5);  // usable after the move
    Small assigned;
    assigned.push_back(99);
    assigned = moved;
    EXPECT_TRUE(assigned == a) << n;
    Small target(Small{1, 2, 3});
    target = std::move(moved);
    EXPECT_TRUE(target == a) << n;
    EXPECT_FALSE(target == copy) << n;
  }
  // Keys are characters: the string-like calls a node makes on them.
  InlineVector<char, 4> keys;
  keys.append("ABCDEF", 6);
  keys.insert(2, "xy", 2);
  keys.erase(0, 1);
  keys.assign(3, 'z');
  EXPECT_EQ(std::string(keys.data(), keys.size()), "zzz");
}

}  // namespace
