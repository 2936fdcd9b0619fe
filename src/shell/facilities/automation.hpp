#pragma once
// Facilities that exist only when the application runs with "--automation",
// for end-to-end tests through the real bridge:
//   log {message, level?}                 writes a record (level name, default info)
//   channel_echo {channel, messages, bytes} sends them, ends the channel, answers the count
//   dialog_answer {paths | null}          the answer of the next file dialog
//   windows                               [{label, title, visible, width, height, x, y,
//                                           decorated, resizable, alwaysOnTop, skipTaskbar,
//                                           transparent, page}]
//   tray {id}                             {menu: [{id, text, enabled} | {separator}]} or null
//   tray_click {id, item}                 a click on a tray menu entry
#include "shell/facilities/files.hpp"
#include "shell/shell.hpp"

#include <memory>

namespace shell {

void register_automation_facility(Shell& shell, std::shared_ptr<DialogAnswers> dialogs);

}  // namespace shell
