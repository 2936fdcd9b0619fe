#pragma once
// How the pages' script engine runs in every web process of the application. The
// engine reads its options from the environment ("JSC_" and the option's name) when a
// process starts; the web processes inherit the application's.
#include <filesystem>
#include <optional>

namespace shell {

struct ScriptEngineOption {
  const char* variable;
  const char* value;
};

inline constexpr ScriptEngineOption kScriptEngineOptions[] = {
    // The number of threads that mark the script heap in a collection. The engine
    // starts one per processor (up to eight) to mark in parallel; our pages' heaps
    // are tens of MiB, and the helpers mostly spin waiting for each other's work:
    // on a page that only polls, that spinning was a quarter of what its web process
    // spent. One thread alone is cheaper still, but then a page holding a heap of
    // hundreds of MiB (a large scan report) missed frames of 160 ms while
    // scrolling; two kept its frames as they were.
    {"JSC_numberOfGCMarkers", "2"},
    // How far the heap may grow past what the last full collection kept before the
    // next one. On a machine of 16 GB or more the engine lets a small heap grow to
    // four times that (3 here, plus the heap itself); a page of ~30 MiB then takes a
    // list of 50,000 objects (some 60 MiB allocated as it arrives) with no collection
    // at all, and the process keeps what it took: about one window in six grew by
    // twice as much as in the others. With 1 it grows to twice, as the engine lets
    // it on smaller machines.
    {"JSC_heapGrowthMaxIncrease", "1"},
};

// Sets each option for the web processes started after it, unless the user set
// one of their own. Call it before any other thread starts: the environment is not
// safe to change beside readers.
void set_script_engine_options();

// The folder of the module each web process loads (web_process/engine_collector.c: it lets
// the application's pages collect their heap when a burst is over): web-process/ in the
// resource folder. Nothing when it is not there: the pages then go without it.
std::optional<std::filesystem::path> web_process_module_dir();

}  // namespace shell
