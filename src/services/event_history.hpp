#pragma once
// Reading the event history back: pages of stored events, newest first, with
// an optional time window, kind and action; the latest stored events of a
// connection; and the export of a page as CSV or JSON. Readers never write,
// rotate or delete history files.
#include "dispatch/result.hpp"
#include "services/event_files.hpp"
#include "services/event_message.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace services {

struct LoadEventsOptions {
  std::optional<std::uint64_t> limit;
  std::optional<std::uint64_t> offset;
  std::optional<std::int64_t> since;  // Unix seconds, inclusive
  std::optional<std::int64_t> until;  // Unix seconds, inclusive
  std::optional<std::string> eventType;
  std::optional<std::string> action;
};
TW_JSON_RECORD(LoadEventsOptions, (limit), (offset), (since), (until), (eventType), (action))

struct EventPage {
  std::vector<EventMessage> events;
  std::uint64_t totalCount = 0;
  bool hasMore = false;
};
TW_JSON_RECORD(EventPage, (events), (totalCount), (hasMore))

// Whether a query names a time window, a kind or an action.
bool is_filtered(const LoadEventsOptions& options);

// The time window (inclusive), the kind and the action (whole text, compared
// after lower-casing both sides).
bool event_matches(const EventMessage& event, const LoadEventsOptions& options);

// One page of the connection's history in `folder` (blocking).
// Unfiltered: newest file first, each file's lines last to first; stops once
// the page is full without opening older files, so `totalCount` is then
// offset + page + 1 and `hasMore` true. Filtered: every file is read, the
// matches are sorted by time (newest first, stable) and cut; `totalCount` is
// the number of matches. Blank and unparseable lines are skipped; a file that
// is not valid UTF-8 fails the query with IoError.
dispatch::Result<EventPage> query_history(const std::filesystem::path& folder, std::string_view host_key,
                                          const LoadEventsOptions& options);

// The connection's most recently stored events, to tell an event the engine
// sends again from a new one: the newest stored timeNano and every stored
// event within `window_nanos` before it, searched from the newest file back.
// Events without a timeNano are left out.
struct RecentEvents {
  std::optional<std::int64_t> newest_nano;
  std::vector<EventMessage> events;
};
dispatch::Result<RecentEvents> recent_stored_events(const std::filesystem::path& folder, std::string_view host_key,
                                                    std::int64_t window_nanos);

enum class ExportFormat { csv, json };
// "csv" or "json", exactly; Other "Unsupported export format" for anything else.
dispatch::Result<ExportFormat> parse_export_format(std::string_view format);

// A field that holds a comma, a double quote, a CR or an LF is quoted, with
// its double quotes doubled; any other field is returned as it is.
std::string csv_escape(std::string_view field);

// The CSV row of one event (without LF): time,type,action,actorId,attributes.
std::string csv_row(const EventMessage& event);

// Writes the events to `target` (blocking): into a new file beside it, which
// then replaces the target in one rename. On any failure the temporary file
// is removed and the target is left as it was. IoError for file failures.
dispatch::Result<void> write_export(const std::filesystem::path& target, ExportFormat format,
                                   const std::vector<EventMessage>& events);

}  // namespace services
