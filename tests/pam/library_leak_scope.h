#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace k5::test {

// What this thread allocates while the scope lasts is left out of the leak check: for a call
// that makes a system library leak on its own. A leak suppression could only name the whole
// library, and would hide ours through it as well. Nothing without the leak checker.
class LibraryLeakScope final {
 public:
#if defined(__SANITIZE_ADDRESS__)
  LibraryLeakScope() { __lsan_disable(); }
  ~LibraryLeakScope() { __lsan_enable(); }
#else
  LibraryLeakScope() = default;
#endif
  LibraryLeakScope(const LibraryLeakScope&) = delete;
  LibraryLeakScope& operator=(const LibraryLeakScope&) = delete;
};

}  // namespace k5::test
