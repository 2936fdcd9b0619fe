/*
 * Registers the page's window commands as facilities named "plugin:window|" plus the command. Most
 * go through two local helpers: one performs an act and answers null, the other answers with a
 * value read from the window. Both find their window through target on each call, so no window
 * pointer is kept between calls. The first-frame report and the list of windows are registered
 * directly, since they don't act on a chosen window.
 */
#include "shell/facilities/args.hpp"
#include "shell/facilities/facilities.hpp"
#include "shell/window_control.hpp"

#include <fmt/format.h>

#include <functional>

namespace shell {
namespace {

// The window a call acts on: {label} when given, else the caller's own.
Window& target(Shell& shell, const FacilityCall& call) {
  // A page can act on another window by naming its label; without one, call.window is used. An
  // unknown label throws, so the helpers below never see a null window.
  std::string label = arg<std::optional<std::string>>(call, "label").value_or(call.window);
  Window* w = shell.window(label);
  if (!w) throw std::runtime_error(fmt::format("window not found: {}", label));
  return *w;
}

}  // namespace

void register_window_facility(Shell& shell) {
  // The handler outlives this function, so it holds its own copy of act; shell is held by
  // reference and must outlive the handlers.
  auto action = [&shell](const char* command, std::function<void(Window&)> act) {
    shell.register_facility(std::string("plugin:window|") + command,
                            [&shell, act](const FacilityCall& call, dispatch::CallReply reply) {
                              // The answer follows the act, so a throw from target or act leaves
                              // the resolve below unreached.
                              act(target(shell, call));
                              reply.resolve(nullptr);
                            });
  };
  auto query = [&shell](const char* command, std::function<Json(Window&)> ask) {
    shell.register_facility(std::string("plugin:window|") + command,
                            [&shell, ask](const FacilityCall& call, dispatch::CallReply reply) {
                              reply.resolve(ask(target(shell, call)));
                            });
  };
  // The title-bar buttons of the undecorated main window, and the palette hiding itself.
  action("close", request_close);
  action("hide", hide_window);
  action("minimize", minimize_window);
  action("toggle_maximize", toggle_maximize_window);
  // A double click on a drag region: only a resizable window maximises.
  action("internal_toggle_maximize", [](Window& w) {
    // A window of fixed size is left alone, yet the call still answers null as a success.
    if (w.options.resizable) toggle_maximize_window(w);
  });
  action("start_dragging", start_dragging);
  // The caller's page has drawn its first frame.
  shell.register_facility("plugin:window|first_frame_shown", [&shell](const FacilityCall& call, dispatch::CallReply reply) {
    // Uses the caller's own window and ignores any label, as a page can report just its own
    // drawing.
    shell.first_frame_shown(call.window);
    reply.resolve(nullptr);
  });

  query("is_visible", [](Window& w) { return Json(is_visible(w)); });
  query("is_minimized", [](Window& w) { return Json(is_minimized(w)); });
  query("is_maximized", [](Window& w) { return Json(is_maximized(w)); });
  query("is_focused", [](Window& w) { return Json(is_focused(w)); });
  query("is_decorated", [](Window& w) { return Json(w.options.decorated); });
  query("is_resizable", [](Window& w) { return Json(w.options.resizable); });
  // The same flag that internal_toggle_maximize tests, so the page's answer agrees with what a
  // double click does.
  query("is_maximizable", [](Window& w) { return Json(w.options.resizable); });
  // This and the three queries below answer constants, but target still runs first, so an unknown
  // label throws here too.
  query("is_minimizable", [](Window&) { return Json(true); });
  query("is_closable", [](Window&) { return Json(true); });
  query("is_enabled", [](Window&) { return Json(true); });
  query("is_fullscreen", [](Window&) { return Json(false); });
  query("is_always_on_top", [](Window& w) { return Json(w.options.always_on_top); });
  query("title", [](Window& w) { return Json(w.options.title); });
  query("inner_size", [](Window& w) { return inner_size(w); });
  query("outer_size", [](Window& w) { return outer_size(w); });
  query("inner_position", [](Window& w) { return inner_position(w); });
  query("outer_position", [](Window& w) { return inner_position(w); });
  query("scale_factor", [](Window& w) { return Json(scale_factor(w)); });
  shell.register_facility("plugin:window|get_all_windows", [&shell](const FacilityCall&, dispatch::CallReply reply) {
    Json labels = Json::array();
    // Labels are what target accepts, so the page can pass each one back as the label of another
    // command.
    for (Window* w : shell.windows()) labels.push_back(w->label);
    reply.resolve(labels);
  });
}

}  // namespace shell
