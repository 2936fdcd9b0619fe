#pragma once
// How the pages' script engine runs in every web process of the application.
namespace shell {

// The number of threads that mark the script heap in a collection. The engine
// starts one per processor (up to eight) to mark in parallel; our pages' heaps
// are tens of MiB, and the helpers mostly spin waiting for each other's work:
// on a page that only polls, that spinning was a quarter of what its web process
// spent. One thread alone is cheaper still, but then a page holding a heap of
// hundreds of MiB (a large scan report) missed frames of 160 ms while
// scrolling; two kept its frames as they were.
inline constexpr const char* kCollectorThreadsVariable = "JSC_numberOfGCMarkers";
inline constexpr const char* kCollectorThreads = "2";

// Sets the collector's thread count for the web processes started after it
// (they inherit the environment), unless the user set one. Call it before any
// other thread starts: the environment is not safe to change beside readers.
void limit_collector_threads();

}  // namespace shell
