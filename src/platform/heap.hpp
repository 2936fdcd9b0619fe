#pragma once
// How the process's allocator hands out and gives back memory.
namespace platform {

// Keeps freed blocks of up to 16 MiB in the heap instead of returning them to
// the system at once. An answer of a few thousand records is built in a few
// buffers of hundreds of KiB each; fresh pages for each of them cost a page
// fault per 4 KiB, which took longer than building the answer itself.
void tune_heap();

}  // namespace platform
