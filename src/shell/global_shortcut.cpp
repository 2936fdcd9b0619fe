/*
 * Turns shortcut text into X key names and modifier masks, and holds the matching key grabs on the
 * root window. parse_shortcut does the text work without a display; register_shortcut then maps
 * the key name to a keycode, grabs it and records a binding. Key events reach one filter on the
 * root window, which looks through the bindings and runs the callback of the first match. Grabbing
 * and matching must treat the lock keys alike: grabs are taken for each lock state, and the filter
 * masks those bits out.
 */
#include "shell/global_shortcut.hpp"

#include <X11/Xlib.h>
#include <fmt/format.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <vector>

namespace shell {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast matters: std::tolower on a negative char is undefined, and bytes above 127 can be
  // negative.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// Single bits, so modifiers combine with | and a repeated one changes nothing.
enum Modifier { shift = 1, control = 2, alt = 4, super = 8 };

// The combined names such as "cmdorctrl" mean Control, while "cmd" alone means Super.
const std::map<std::string, int>& modifiers() {
  static const std::map<std::string, int> m = {
      {"ctrl", control},      {"control", control},        {"cmdorctrl", control}, {"commandorcontrol", control},
      {"cmdorcontrol", control}, {"commandorctrl", control}, {"alt", alt},           {"option", alt},
      {"shift", shift},       {"super", super},            {"cmd", super},         {"command", super},
      {"meta", super},
  };
  return m;
}

// Key names (lower case) to the toolkit's key names.
const std::map<std::string, std::string>& keys() {
  // The values must be spelled as X keysym names, case included ("Return", "Page_Up"), because
  // register_shortcut passes them to XStringToKeysym.
  static const std::map<std::string, std::string> k = [] {
    std::map<std::string, std::string> m = {
        {";", "semicolon"},     {"semicolon", "semicolon"},   {"=", "equal"},          {"equal", "equal"},
        {",", "comma"},         {"comma", "comma"},           {"-", "minus"},          {"minus", "minus"},
        {".", "period"},        {"period", "period"},         {"/", "slash"},          {"slash", "slash"},
        {"\\", "backslash"},    {"backslash", "backslash"},   {"`", "grave"},          {"backquote", "grave"},
        {"[", "bracketleft"},   {"bracketleft", "bracketleft"}, {"]", "bracketright"}, {"bracketright", "bracketright"},
        {"'", "apostrophe"},    {"quote", "apostrophe"},      {"plus", "plus"},        {"space", "space"},
        {"enter", "Return"},    {"return", "Return"},         {"tab", "Tab"},          {"escape", "Escape"},
        {"esc", "Escape"},      {"backspace", "BackSpace"},   {"delete", "Delete"},    {"del", "Delete"},
        {"insert", "Insert"},   {"home", "Home"},             {"end", "End"},          {"pageup", "Page_Up"},
        {"pagedown", "Page_Down"}, {"up", "Up"},              {"down", "Down"},        {"left", "Left"},
        {"right", "Right"},     {"arrowup", "Up"},            {"arrowdown", "Down"},   {"arrowleft", "Left"},
        {"arrowright", "Right"},
    };
    for (char c = 'a'; c <= 'z'; ++c) m[std::string(1, c)] = std::string(1, c);
    for (char c = '0'; c <= '9'; ++c) m[std::string(1, c)] = std::string(1, c);
    for (int f = 1; f <= 24; ++f) m[fmt::format("f{}", f)] = fmt::format("F{}", f);
    return m;
  }();
  return k;
}

}  // namespace

// The last token is the key and those before it are modifiers. "Ctrl+Shift+K" splits into three
// tokens, sets control | shift = 3, and gives the accelerator "<Shift><Control>k" with the mask
// ShiftMask | ControlMask.
Shortcut parse_shortcut(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    // "+" is always a separator, so the plus key has to be written "Plus": "Ctrl++" yields an
    // empty middle token and fails as an unknown modifier.
    tokens.push_back(trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (tokens.size() == 1 && tokens[0].empty()) throw ShortcutError("the shortcut is empty");
  int mods = 0;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    auto m = modifiers().find(lower(tokens[i]));
    if (m == modifiers().end()) {
      // Tells two mistakes apart: "A+K" has more than one key, while "Foo+K" has an unknown
      // modifier.
      if (keys().contains(lower(tokens[i])))
        throw ShortcutError(fmt::format("shortcut \"{}\" has more than one key", text));
      throw ShortcutError(fmt::format("unknown modifier \"{}\" in shortcut \"{}\"", tokens[i], text));
    }
    mods |= m->second;
  }
  const std::string& key = tokens.back();
  // Catches both "Ctrl+", whose last token is empty, and "Ctrl" alone, whose last token is a
  // modifier.
  if (key.empty() || modifiers().contains(lower(key)))
    throw ShortcutError(fmt::format("shortcut \"{}\" has no key", text));
  auto k = keys().find(lower(key));
  if (k == keys().end()) throw ShortcutError(fmt::format("unknown key \"{}\" in shortcut \"{}\"", key, text));

  std::string accel;
  unsigned x_mods = 0;
  // The fixed order makes the accelerator canonical: "Shift+Ctrl+K" and "Ctrl+Shift+K" come out
  // the same.
  if (mods & shift) accel += "<Shift>", x_mods |= ShiftMask;
  if (mods & control) accel += "<Control>", x_mods |= ControlMask;
  if (mods & alt) accel += "<Alt>", x_mods |= Mod1Mask;
  if (mods & super) accel += "<Super>", x_mods |= Mod4Mask;
  accel += k->second;
  return Shortcut{std::string(text), accel, k->second, x_mods};
}

namespace {

// The lock keys must not stop a shortcut: each grab is taken with and
// without Caps Lock (LockMask) and Num Lock (Mod2Mask).
constexpr unsigned lock_variants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// The modifiers that tell shortcuts apart; the lock bits are left out, so Control with Caps Lock
// on still compares equal to ControlMask.
constexpr unsigned relevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

using Bindings = std::vector<std::unique_ptr<GlobalShortcuts::Binding>>;

// Sees the X events of the root window. A matching release is swallowed without a callback, and
// anything that matches no binding passes on to GTK. If two bindings share a combination, the one
// registered first wins.
GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto* event = static_cast<XEvent*>(native);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  for (auto& b : *static_cast<Bindings*>(data)) {
    if (b->keycode != event->xkey.keycode || b->modifiers != (event->xkey.state & relevant)) continue;
    if (event->type == KeyPress) b->on_press();
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

// Must cover the same lock variants as the grab, or some would stay held. Callers set an error
// trap around it.
void ungrab(Display* dpy, Window root, unsigned keycode, unsigned modifiers) {
  for (unsigned lock : lock_variants) XUngrabKey(dpy, static_cast<int>(keycode), modifiers | lock, root);
}

}  // namespace

void GlobalShortcuts::register_shortcut(const Shortcut& shortcut, std::function<void()> on_press) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) throw ShortcutError("global shortcuts need an X11 display");
  Display* dpy = GDK_DISPLAY_XDISPLAY(display);
  Window root = GDK_WINDOW_XID(gdk_get_default_root_window());
  KeySym keysym = XStringToKeysym(shortcut.key.c_str());
  unsigned keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(dpy, keysym);
  // Keycode 0 is AnyKey to X, so grabbing it would take every key pressed with these modifiers.
  if (keycode == 0) throw ShortcutError(fmt::format("the key of shortcut \"{}\" is not on this keyboard", shortcut.text));

  // A refused grab comes back as an asynchronous X error, which would by default end the program;
  // the trap collects it instead.
  gdk_x11_display_error_trap_push(display);
  for (unsigned lock : lock_variants)
    XGrabKey(dpy, static_cast<int>(keycode), shortcut.modifiers | lock, root, False, GrabModeAsync, GrabModeAsync);
  // Waits until the server has handled all four grabs, so their errors arrive before the trap is
  // popped.
  XSync(dpy, False);
  if (gdk_x11_display_error_trap_pop(display) != 0) {
    // Some of the four variants may have been granted before one was refused. They are released
    // here, so a failed call leaves no partial grab and no binding.
    gdk_x11_display_error_trap_push(display);
    ungrab(dpy, root, keycode, shortcut.modifiers);
    gdk_x11_display_error_trap_pop_ignored(display);
    throw ShortcutError(fmt::format("the shortcut \"{}\" is already taken by another application", shortcut.text));
  }
  if (!filtering_) {
    // The filter gets the address of the vector, so later bindings are seen without installing it
    // again. unregister_all leaves it in place over an empty list.
    gdk_window_add_filter(gdk_get_default_root_window(), on_root_event, &bindings_);
    filtering_ = true;
  }
  bindings_.push_back(std::make_unique<Binding>(Binding{keycode, shortcut.modifiers, std::move(on_press)}));
}

void GlobalShortcuts::unregister_all() {
  if (bindings_.empty()) return;
  GdkDisplay* display = gdk_display_get_default();
  // Without an X display there is nothing to release, but the bindings are still dropped below.
  if (display && GDK_IS_X11_DISPLAY(display)) {
    Display* dpy = GDK_DISPLAY_XDISPLAY(display);
    Window root = GDK_WINDOW_XID(gdk_get_default_root_window());
    gdk_x11_display_error_trap_push(display);
    for (auto& b : bindings_) ungrab(dpy, root, b->keycode, b->modifiers);
    XSync(dpy, False);
    gdk_x11_display_error_trap_pop_ignored(display);
  }
  bindings_.clear();
}

GlobalShortcuts::~GlobalShortcuts() { unregister_all(); }

}  // namespace shell
