#pragma once
// The facilities that need nothing but the shell. Facilities with state of
// their own have a header each (sql, store, files, updater, analytics,
// automation).
#include "shell/shell.hpp"

namespace shell {

// app: version, name, identifier.
void register_app_facility(Shell& shell);
// event: listen {event, handler}, unlisten {event, eventId}, emit {event, payload},
// emit_to {target, event, payload}.
void register_event_facility(Shell& shell);
// os: platform "linux", arch, family, os_type, version, locale, exe_extension.
void register_os_facility(Shell& shell);
// path: resolve_directory {directory, path?}, resolve {paths}, normalize {path},
// join {paths}, dirname, extname, basename {path, ext?}, is_absolute {path}.
void register_path_facility(Shell& shell);
// window: the calling window, or {label}: close, hide, minimize,
// toggle_maximize, internal_toggle_maximize, start_dragging, and the queries.
void register_window_facility(Shell& shell);
// process: exit {code}, restart.
void register_process_facility(Shell& shell);
// resources: close {rid}.
void register_resources_facility(Shell& shell);
// log: log {level, message, location?} into the application log.
void register_log_facility(Shell& shell);
// notification: is_permission_granted, request_permission, notify {options}
// through the desktop's notification service; also replaces the page's
// Notification object with one that goes through it.
void register_notification_facility(Shell& shell);

}  // namespace shell
