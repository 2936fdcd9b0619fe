/*
 * Answers the page's update commands by running the Updater's blocking work through
 * answer_off_main. A check parks the found update in the shell's resource table and gives the page
 * its number. A download takes that number and parks the package bytes under a second one, which
 * install then takes. download_and_install does both steps in one call, so its bytes never enter
 * the table.
 */
#include "shell/facilities/updater.hpp"

#include "shell/facilities/args.hpp"
#include "shell/facilities/blocking.hpp"

#include <fmt/format.h>

namespace shell {
namespace {

// Package bytes waiting in the resource table between download and install, so the page passes a
// number and not the data.
struct DownloadedUpdate {
  std::string bytes;
};

// Started waits for the first chunk, because the total size is first known there. Chunks of 1000
// and 500 out of 1500 give Started with 1500, Progress 1000, Progress 500, Finished. An empty body
// gives Finished alone, and a download that throws sends no Finished.
std::string fetch(const Updater& updater, const AvailableUpdate& update, dispatch::Channel& channel) {
  bool started = false;
  auto bytes = updater.download(update, [&](std::uint64_t chunk, std::optional<std::uint64_t> total) {
    if (!started) {
      channel.send({{"event", "Started"}, {"data", {{"contentLength", total ? Json(*total) : Json(nullptr)}}}});
      started = true;
    }
    channel.send({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
  });
  channel.send({{"event", "Finished"}});
  return bytes;
}

}  // namespace

void register_updater_facility(Shell& shell, std::shared_ptr<const Updater> updater) {
  // Runs in the handler itself, before any work is handed off, so a stale number fails before a
  // download or install begins.
  auto update_of = [&shell](const FacilityCall& call, const char* key) {
    auto rid = arg<std::uint32_t>(call, key);
    auto update = shell.resources().get<AvailableUpdate>(rid);
    if (!update) throw std::runtime_error(fmt::format("update resource {} not found", rid));
    return update;
  };
  shell.register_facility("plugin:updater|check", [&shell, updater](const FacilityCall&, dispatch::CallReply reply) {
    answer_off_main(reply, [&shell, updater]() -> Json {
      auto found = updater->check();
      if (!found) return nullptr;
      auto update = std::make_shared<AvailableUpdate>(std::move(*found));
      return {{"rid", shell.resources().add(update)}, {"currentVersion", update->current_version},
              {"version", update->version}, {"date", update->date}, {"body", update->body},
              {"rawJson", update->raw}};
    });
  });
  shell.register_facility("plugin:updater|download", [&shell, updater, update_of](const FacilityCall& call,
                                                                                 dispatch::CallReply reply) {
    auto update = update_of(call, "rid");
    auto channel = arg<dispatch::ChannelPtr>(call, "onEvent");
    answer_off_main(reply, [&shell, updater, update, channel]() -> Json {
      auto bytes = fetch(*updater, *update, *channel);
      return shell.resources().add(std::make_shared<DownloadedUpdate>(DownloadedUpdate{std::move(bytes)}));
    });
  });
  shell.register_facility("plugin:updater|install", [&shell, updater, update_of](const FacilityCall& call,
                                                                                dispatch::CallReply reply) {
    // The result is dropped: this just requires that the update number still exists.
    update_of(call, "rid");
    auto bytes_rid = arg<std::uint32_t>(call, "bytesRid");
    auto bytes = shell.resources().get<DownloadedUpdate>(bytes_rid);
    if (!bytes) throw std::runtime_error(fmt::format("downloaded update {} not found", bytes_rid));
    answer_off_main(reply, [&shell, updater, bytes, bytes_rid]() -> Json {
      updater->install(bytes->bytes);
      // Closed after install returns, so a failed install leaves the bytes registered under the
      // same number.
      shell.resources().close(bytes_rid);
      return nullptr;
    });
  });
  shell.register_facility("plugin:updater|download_and_install", [updater, update_of](const FacilityCall& call,
                                                                                     dispatch::CallReply reply) {
    auto update = update_of(call, "rid");
    auto channel = arg<dispatch::ChannelPtr>(call, "onEvent");
    answer_off_main(reply, [updater, update, channel]() -> Json {
      updater->install(fetch(*updater, *update, *channel));
      return nullptr;
    });
  });
}

}  // namespace shell
