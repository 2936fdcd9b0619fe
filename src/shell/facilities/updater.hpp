#pragma once
// updater: check -> {rid, currentVersion, version, date, body, rawJson} or
// null; download {rid, onEvent} -> rid of the verified bytes, reporting
// {event: "Started", data: {contentLength}}, {event: "Progress", data:
// {chunkLength}}, {event: "Finished"} on the channel; install {rid, bytesRid};
// download_and_install {rid, onEvent}.
#include "shell/shell.hpp"
#include "shell/updater.hpp"

#include <memory>

namespace shell {

void register_updater_facility(Shell& shell, std::shared_ptr<const Updater> updater);

}  // namespace shell
