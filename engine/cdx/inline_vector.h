// A growable array of plain values that keeps its first N elements inside
// itself and moves to the heap only past them. A cached leaf's decoded keys and
// record numbers then sit in the cache's own entry, beside the node and its
// page: one block, reached in one step, where separate heap blocks each cost a
// dependent cache miss and an address translation of their own per descent.
//
// The interface is the part of std::string and std::vector the tree code uses;
// iterators are plain pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>

namespace ace::cdx {

template <typename T, size_t N>
class InlineVector {
  static_assert(std::is_trivially_copyable_v<T>, "elements are moved as bytes");
  static_assert(N > 0 && N < UINT32_MAX, "inline capacity");

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  InlineVector() = default;
  InlineVector(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
  InlineVector(const InlineVector& o) { assign(o.begin(), o.end()); }
  InlineVector(InlineVector&& o) noexcept { take(o); }
  InlineVector& operator=(const InlineVector& o) {
    if (this != &o) assign(o.begin(), o.end());
    return *this;
  }
  InlineVector& operator=(InlineVector&& o) noexcept {
    if (this != &o) {
      release();
      take(o);
    }
    return *this;
  }
  ~InlineVector() { release(); }

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Whether the elements are kept in place, not on the heap.
  bool in_place() const { return data_ == inline_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  void clear() { size_ = 0; }
  void reserve(size_t n) {
    if (n > cap_) grow_to(n);
  }
  // New elements are value-initialised (zero), as std::vector's are.
  void resize(size_t n) { resize(n, T()); }
  void resize(size_t n, const T& value) {
    reserve(n);
    for (size_t i = size_; i < n; ++i) data_[i] = value;
    size_ = static_cast<uint32_t>(n);
  }
  void assign(size_t n, const T& value) {
    size_ = 0;
    resize(n, value);
  }
  // [first, last) may lie inside this array.
  void assign(const T* first, const T* last) {
    const size_t n = static_cast<size_t>(last - first);
    if (n > cap_) {
      // Fresh room first: the source may be this array's old one.
      T* heap = allocate(n);
      std::memcpy(heap, first, n * sizeof(T));
      release();
      data_ = heap;
      cap_ = static_cast<uint32_t>(n);
    } else if (n) {
      std::memmove(data_, first, n * sizeof(T));
    }
    size_ = static_cast<uint32_t>(n);
  }
  void push_back(const T& v) {
    if (size_ == cap_) {
      const T copy = v;  // v may be an element of this array
      grow_to(size_ + 1);
      data_[size_++] = copy;
      return;
    }
    data_[size_++] = v;
  }
  void append(const T* p, size_t n) { insert(size_, p, n); }
  InlineVector& operator+=(const InlineVector& o) {
    append(o.data(), o.size());
    return *this;
  }

  // Inserts n elements copied from p before element pos; p may not point
  // into this array.
  void insert(size_t pos, const T* p, size_t n) {
    reserve(size_ + n);
    std::memmove(data_ + pos + n, data_ + pos, (size_ - pos) * sizeof(T));
    if (n) std::memcpy(data_ + pos, p, n * sizeof(T));
    size_ += static_cast<uint32_t>(n);
  }
  T* insert(const T* at, const T& v) {
    const size_t pos = static_cast<size_t>(at - data_);
    const T copy = v;
    insert(pos, &copy, 1);
    return data_ + pos;
  }
  T* insert(const T* at, const T* first, const T* last) {
    const size_t pos = static_cast<size_t>(at - data_);
    insert(pos, first, static_cast<size_t>(last - first));
    return data_ + pos;
  }
  void erase(size_t pos, size_t n) {
    std::memmove(data_ + pos, data_ + pos + n, (size_ - pos - n) * sizeof(T));
    size_ -= static_cast<uint32_t>(n);
  }
  T* erase(const T* at) {
    const size_t pos = static_cast<size_t>(at - data_);
    erase(pos, 1);
    return data_ + pos;
  }

  friend bool operator==(const InlineVector& a, const InlineVector& b) {
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_ * sizeof(T)) == 0);
  }
  friend bool operator!=(const InlineVector& a, const InlineVector& b) { return !(a == b); }

 private:
  void grow_to(size_t n) {
    size_t cap = size_t{cap_} * 2;
    if (cap < n) cap = n;
    T* heap = allocate(cap);
    if (size_) std::memcpy(heap, data_, size_ * sizeof(T));
    release();
    data_ = heap;
    cap_ = static_cast<uint32_t>(cap);
  }
  static T* allocate(size_t n) {
    if (n >= UINT32_MAX) throw std::bad_alloc();
    T* heap = static_cast<T*>(std::malloc(n * sizeof(T)));
    if (!heap) throw std::bad_alloc();
    return heap;
  }
  void release() {
    if (data_ != inline_) std::free(data_);
    data_ = inline_;
    cap_ = N;
  }
  // Takes o's elements and leaves o empty, in place.
  void take(InlineVector& o) {
    if (o.data_ == o.inline_) {
      if (o.size_) std::memcpy(inline_, o.inline_, o.size_ * sizeof(T));
    } else {
      data_ = o.data_;
      cap_ = o.cap_;
      o.data_ = o.inline_;
      o.cap_ = N;
    }
    size_ = o.size_;
    o.size_ = 0;
  }

  T* data_ = inline_;
  uint32_t size_ = 0;
  uint32_t cap_ = N;
  T inline_[N];
};

}  // namespace ace::cdx
