#include "platform/heap.hpp"

#include <malloc.h>

namespace platform {

void tune_heap() {
  // Setting the thresholds stops glibc's own adjustment of them, which starts
  // low (128 KiB) and only learns after blocks have gone back to the system.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace platform
