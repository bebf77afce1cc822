#include "machine/BigTables.h"

#include <sys/mman.h>

#include <cstdint>

namespace tw {

void AdviseHugePages(const void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto from = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (from + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (from + bytes) & ~(kHugePage - 1);
  // A failure (huge pages off, an old kernel) leaves ordinary pages, which is fine.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace tw
