// Counts the bytes a program holds through operator new, so a test or a benchmark
// can tell how much memory a piece of work kept at its peak. Linking
// heap_counter.cpp into a program replaces its global operator new and delete.
#pragma once

#include <cstddef>

namespace heap_counter {

// Bytes allocated through operator new and not yet freed.
std::size_t held();
// The most held at any moment since the last reset_peak().
std::size_t peak();
// Starts a new measure: the peak becomes what is held now.
void reset_peak();

}  // namespace heap_counter
