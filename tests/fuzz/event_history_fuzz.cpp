// The event history read back from files the fuzzer writes (the current
// file, rotated files and a file of a connection whose name starts alike),
// against a brute-force reading of every line: the page, its total and
// whether more remain, for queries with and without filters; and the
// recent-event search stays inside its window.
#include "services/event_files.hpp"
#include "services/event_history.hpp"
#include "util/trim.hpp"
#include "util/utf8.hpp"

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using services::EventMessage;
using services::LoadEventsOptions;

const fs::path& folder() {
  static const fs::path dir = [] {
    auto d = fs::temp_directory_path() / ("tarnowick-fuzz-events-" + std::to_string(getpid()));
    fs::create_directories(d);
    std::atexit([] { fs::remove_all(folder()); });
    return d;
  }();
  return dir;
}

void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Lines built from pieces the fuzzer picks: some well-formed events, some not.
std::string file_text(FuzzedDataProvider& in) {
  std::string text;
  const int lines = in.ConsumeIntegralInRange(0, 12);
  for (int i = 0; i < lines; ++i) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0: {
        EventMessage e;
        using services::EventType;
        if (in.ConsumeBool())
          e.Type = in.PickValueInArray({EventType::container, EventType::image, EventType::network, EventType::empty});
        if (in.ConsumeBool()) e.Action = in.PickValueInArray({"start", "Start", "die", "pull", "stop", "\xC3\x89T\xC3\x89"});
        if (in.ConsumeBool()) e.time = in.ConsumeIntegralInRange<std::int64_t>(-3, 8);
        if (in.ConsumeBool()) e.timeNano = in.ConsumeIntegral<std::int64_t>();
        text += services::encode_event(e);
        break;
      }
      case 1: text += in.ConsumeRandomLengthString(64); break;
      case 2: text += "  "; break;
      case 3: break;
    }
    if (i + 1 < lines || in.ConsumeBool()) text += '\n';
  }
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::optional<EventMessage> event_of(std::string_view line) {
  line = util::trim_whitespace(line);
  if (line.empty()) return std::nullopt;
  return services::decode_event(line);
}

std::optional<std::int64_t> maybe_int(FuzzedDataProvider& in, std::int64_t low, std::int64_t high) {
  if (!in.ConsumeBool()) return std::nullopt;
  return in.ConsumeIntegralInRange(low, high);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string host = "LOCALHOST";
  for (const auto& entry : fs::directory_iterator(folder())) fs::remove(entry.path());

  // Oldest first: the rotated files, then the current one.
  std::vector<std::string> texts;
  const int rotated = in.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < rotated; ++i) {
    texts.push_back(file_text(in));
    write(services::rotated_file_path(folder(), host, 1'700'000'000'000 + i), texts.back());
  }
  if (in.ConsumeBool()) {
    texts.push_back(file_text(in));
    write(services::current_file_path(folder(), host), texts.back());
  }
  // Another connection's file, which no query of this one may read.
  write(services::current_file_path(folder(), "LOCALHOST:/run/x.sock"), "{\"Action\":\"elsewhere\",\"time\":1}\n");

  LoadEventsOptions options;
  if (in.ConsumeBool()) options.limit = in.ConsumeIntegralInRange<std::uint64_t>(1, 20);
  if (in.ConsumeBool()) options.offset = in.ConsumeIntegralInRange<std::uint64_t>(0, 20);
  options.since = maybe_int(in, -4, 9);
  options.until = maybe_int(in, -4, 9);
  if (in.ConsumeBool()) options.eventType = in.PickValueInArray({"container", "CONTAINER", "image", "", "contain"});
  if (in.ConsumeBool()) options.action = in.PickValueInArray({"start", "START", "die", "\xC3\xA9t\xC3\xA9", "sta"});

  // The reference: every line of every file, oldest first.
  bool all_text = true;
  std::vector<EventMessage> events;
  for (const auto& text : texts) {
    all_text = all_text && util::is_valid_utf8(text);
    for (const auto& line : lines_of(text))
      if (auto e = event_of(line)) events.push_back(*e);
  }

  auto got = services::query_history(folder(), host, options);
  if (!got.ok()) {
    if (all_text) std::abort();  // only a file that is not text fails a query
    return 0;
  }
  const auto& page = got.value();
  const std::uint64_t offset = options.offset.value_or(0);
  if (services::is_filtered(options)) {
    if (!all_text) std::abort();  // a filtered query reads every file
    std::vector<std::pair<std::int64_t, EventMessage>> kept;
    for (const auto& e : events)
      if (services::event_matches(e, options)) kept.emplace_back(services::event_time_secs(e), e);
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<EventMessage> want;
    for (std::size_t i = offset; i < kept.size() && (!options.limit || want.size() < *options.limit); ++i)
      want.push_back(kept[i].second);
    if (page.events != want || page.totalCount != kept.size() || page.hasMore != (offset + want.size() < kept.size()))
      std::abort();
  } else {
    // Newest first; a full page may stop before the older files are read.
    std::reverse(events.begin(), events.end());
    std::vector<EventMessage> want;
    for (std::size_t i = offset; i < events.size() && (!options.limit || want.size() < *options.limit); ++i)
      want.push_back(events[i]);
    if (page.events != want) std::abort();
    if (page.hasMore) {
      if (!options.limit || want.size() != *options.limit || page.totalCount != offset + want.size() + 1) std::abort();
    } else if (page.totalCount != events.size() || offset + want.size() < events.size()) {
      std::abort();
    }
  }

  // The recent events all lie within the window before the newest one found.
  const std::int64_t window = in.ConsumeIntegralInRange<std::int64_t>(0, std::numeric_limits<std::int64_t>::max());
  auto recent = services::recent_stored_events(folder(), host, window);
  if (recent.ok() && recent.value().newest_nano) {
    const std::int64_t newest = *recent.value().newest_nano;
    for (const auto& e : recent.value().events) {
      if (!e.timeNano || *e.timeNano > newest) std::abort();
      // newest - timeNano <= window, without overflowing
      if (static_cast<__int128>(newest) - *e.timeNano > window) std::abort();
    }
  } else if (recent.ok() && !recent.value().events.empty()) {
    std::abort();
  }
  return 0;
}
