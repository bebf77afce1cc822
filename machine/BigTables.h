#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

namespace tw {

// The tables of a big program (tens of MiB for a program of a few MB) are filled right after
// they are allocated, and filling fresh memory costs a page fault per 4 KiB, often more than the
// work done on it. Where the system allows it, such a table is backed by huge pages instead: one
// fault per 2 MiB. Nothing changes where huge pages are off, nor for small tables.

// Asks for huge pages for the whole 2 MiB pages that [data, data + bytes) covers.
void AdviseHugePages(const void* data, std::size_t bytes);

// Makes room for `n` elements, advised before anything touches the new memory.
template <class T>
void ReserveTable(std::vector<T>& table, std::size_t n) {
  if (table.capacity() >= n) return;
  table.reserve(n);
  AdviseHugePages(table.data(), n * sizeof(T));
}

// `table` as `n` copies of `value`, its memory advised before it is filled.
template <class T>
void AssignTable(std::vector<T>& table, std::size_t n, const std::type_identity_t<T>& value) {
  if (table.capacity() < n) {
    std::vector<T>().swap(table);  // not copied into the new memory
    ReserveTable(table, n);
  }
  table.assign(n, value);
}

}  // namespace tw
