/*
 * Sends the page's notifications to the desktop through libnotify. Registration adds a script that
 * replaces the page's Notification constructor; each construction then arrives as the notify
 * command, which decodes its options at once and shows the notification off the main thread. Both
 * permission commands agree without asking anybody, in line with the "granted" that the script
 * reports.
 */
#include "shell/facilities/args.hpp"
#include "shell/facilities/blocking.hpp"
#include "shell/facilities/facilities.hpp"

#include <fmt/format.h>
#include <libnotify/notify.h>

namespace shell {
namespace {

// The page's Notification object, replaced so that notifications go to the
// desktop through the facility (the web view itself would ask for permission
// and show nothing).
constexpr const char* notification_script = R"JS((function () {
  var shell = window.__TARNOWICK_INTERNALS__;
  if (!shell) return;
  function invoke(cmd, args) { return shell.invoke(cmd, args || {}); }
  function Notification(title, options) {
    options = options || {};
    this.title = title;
    this.body = options.body;
    this.icon = options.icon;
    invoke("plugin:notification|notify", { options: { title: String(title), body: options.body, icon: options.icon } })
      .catch(function () {});
  }
  Notification.prototype.close = function () {};
  Object.defineProperty(Notification, "permission", { get: function () { return "granted"; } });
  Notification.requestPermission = function (callback) {
    var answer = invoke("plugin:notification|request_permission");
    if (callback) answer.then(callback);
    return answer;
  };
  Object.defineProperty(window, "Notification", { value: Notification, configurable: true, writable: true });
})();
)JS";

// The keys must match those the script puts into `options`. Body and icon are optional because a
// page may construct a Notification from a title alone.
struct NotifyOptions {
  std::string title;
  std::optional<std::string> body;
  std::optional<std::string> icon;
};
TW_JSON_RECORD(NotifyOptions, (title), (body), (icon))

}  // namespace

void register_notification_facility(Shell& shell) {
  // libnotify has to be initialised before a notification is shown, so this comes ahead of the
  // notify command's registration.
  notify_init(shell.options().app_name.c_str());
  shell.add_page_script(notification_script);
  shell.register_facility("plugin:notification|is_permission_granted",
                          [](const FacilityCall&, dispatch::CallReply reply) { reply.resolve(true); });
  shell.register_facility("plugin:notification|request_permission",
                          [](const FacilityCall&, dispatch::CallReply reply) { reply.resolve("granted"); });
  shell.register_facility("plugin:notification|notify", [](const FacilityCall& call, dispatch::CallReply reply) {
    // Decoded before the job starts, so bad arguments throw here in the handler. The job then owns
    // the options, as `call` is only a reference.
    auto options = arg<NotifyOptions>(call, "options");
    // The D-Bus call to the notification service may wait: not on the main thread.
    answer_off_main(reply, [options = std::move(options)]() -> Json {
      // A missing body or icon is passed as null, which libnotify takes as none.
      NotifyNotification* n = notify_notification_new(options.title.c_str(), options.body ? options.body->c_str() : nullptr,
                                                      options.icon ? options.icon->c_str() : nullptr);
      GError* error = nullptr;
      bool shown = notify_notification_show(n, &error);
      // Released before the result is looked at, so success and failure both free it; `error` is a
      // separate object and stays readable.
      g_object_unref(n);
      if (!shown) {
        // The message is copied because g_error_free releases it before the exception text is
        // built.
        std::string why = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw std::runtime_error(fmt::format("the notification could not be shown: {}", why));
      }
      return nullptr;
    });
  });
}

}  // namespace shell
