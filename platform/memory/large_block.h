// Large blocks that a search fills once from start to end: the UTF-16 form
// of a page and the linear engine's copy of it, each tens of megabytes for
// a large page. The allocator maps such blocks fresh from the system, and
// the first write to each 4 KB page of them then costs a page fault that
// takes longer than the write itself. Backed by 2 MB pages instead, the
// same block takes a five-hundredth of the faults.
#ifndef VELK_PLATFORM_MEMORY_LARGE_BLOCK_H_
#define VELK_PLATFORM_MEMORY_LARGE_BLOCK_H_

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velk::platform {

// Blocks from this size on are worth the advice; the program has the
// allocator map every block of this size or more on its own, so that the
// advice covers no memory of other blocks.
inline constexpr size_t kLargeBlockBytes = size_t{4} << 20;

// Asks the system to back the whole 2 MB stretches of the block at `data`
// with 2 MB pages where it has them free. Call it before the block is
// written; nothing of the block's contents or size changes, and where the
// system cannot (or the block is smaller than kLargeBlockBytes) it does
// nothing.
inline void AdviseLargeBlock(const void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes < kLargeBlockBytes) return;
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last > first) {
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)bytes;
#endif
}

// Sets the allocator up for a program that holds a page of megabytes in
// several forms for a moment, search after search: blocks of
// kLargeBlockBytes and more come from the system and go back to it when
// freed (by default the allocator raises that bound to the size of the
// first large block freed and keeps later ones in its heap, resident long
// after the search), and up to twice that much free memory stays at the
// top of the heap, as the allocator's own default keeps it: smaller
// blocks, the page of a megabyte and its forms among them, are reused
// search after search instead of going back to the system and faulting
// in again page by page.
inline void SetUpAllocatorForPages() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kLargeBlockBytes));
#endif
}

}  // namespace velk::platform

#endif  // VELK_PLATFORM_MEMORY_LARGE_BLOCK_H_
