// Included into every source of the Windows build (cmake/windows.cmake):
// the POSIX C library functions the system's code and its tests use that
// mingw-w64's C library lacks.
#ifndef VELK_CMAKE_MINGW_COMPAT_H_
#define VELK_CMAKE_MINGW_COMPAT_H_

#ifdef __cplusplus
#include <cstddef>
#include <cstdlib>
#include <cstring>

// memmem as glibc has it: the first occurrence of the `needleLength` bytes
// of `needle` in the `haystackLength` bytes of `haystack`, or null. An
// empty needle is found at the start.
extern "C" inline void* memmem(const void* haystack, size_t haystackLength,
                               const void* needle, size_t needleLength) {
  auto* at = static_cast<const unsigned char*>(haystack);
  auto* sought = static_cast<const unsigned char*>(needle);
  if (needleLength == 0) return const_cast<unsigned char*>(at);
  if (haystackLength < needleLength) return nullptr;
  const unsigned char* last = at + (haystackLength - needleLength);
  while (at <= last) {
    auto* hit = static_cast<const unsigned char*>(
        std::memchr(at, sought[0], static_cast<size_t>(last - at) + 1));
    if (hit == nullptr) return nullptr;
    if (std::memcmp(hit + 1, sought + 1, needleLength - 1) == 0) {
      return const_cast<unsigned char*>(hit);
    }
    at = hit + 1;
  }
  return nullptr;
}

// setenv and unsetenv over the C runtime's environment (tests change a
// variable for the program itself and what it starts).
extern "C" inline int setenv(const char* name, const char* value,
                             int overwrite) {
  if (overwrite == 0 && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}
extern "C" inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

#endif  // VELK_CMAKE_MINGW_COMPAT_H_
