// The record numbers a table holds locks on, kept sorted in one array: a
// program holds few record locks at a time, and every append takes one and
// lets one go, which a tree would pay for with an allocation each time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ace::table {

class RecordNumbers {
 public:
  using const_iterator = std::vector<uint32_t>::const_iterator;

  size_t count(uint32_t r) const { return std::binary_search(v_.begin(), v_.end(), r) ? 1 : 0; }
  void insert(uint32_t r) {
    auto it = std::lower_bound(v_.begin(), v_.end(), r);
    if (it == v_.end() || *it != r) v_.insert(it, r);
  }
  size_t erase(uint32_t r) {
    auto it = std::lower_bound(v_.begin(), v_.end(), r);
    if (it == v_.end() || *it != r) return 0;
    v_.erase(it);
    return 1;
  }
  const_iterator erase(const_iterator it) { return v_.erase(it); }
  void clear() { v_.clear(); }
  bool empty() const { return v_.empty(); }
  size_t size() const { return v_.size(); }
  uint32_t operator[](size_t i) const { return v_[i]; }
  const_iterator begin() const { return v_.begin(); }
  const_iterator end() const { return v_.end(); }

 private:
  std::vector<uint32_t> v_;
};

}  // namespace ace::table
