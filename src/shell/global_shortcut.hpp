#pragma once
// Global shortcuts: key combinations that reach the application whichever
// window has the focus (X11 key grabs on the root window, taken for every
// state of the Caps Lock and Num Lock keys). The text form is modifier names and
// one key joined by "+": "Ctrl+;", "CmdOrCtrl+;", "Alt+Space", "Ctrl+Shift+K".
// Modifiers: Ctrl/Control, CmdOrCtrl/CommandOrControl (Control here), Alt/Option,
// Shift, Super/Cmd/Command/Meta. Keys: letters, digits, F1-F24, the named keys
// (Space, Enter, Tab, Escape, Backspace, Delete, Insert, Home, End, PageUp,
// PageDown, Up, Down, Left, Right, Plus) and the punctuation ; = , - . / \ ` [ ] '.
// Names are case-insensitive.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class ShortcutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Shortcut {
  std::string text;         // as given
  std::string accelerator;  // canonical form, "<Shift><Control>k"
  std::string key;          // the X key name, "k", "semicolon", "Page_Up"
  unsigned modifiers = 0;   // X modifier mask
};

// Throws ShortcutError with a text that names what is wrong.
Shortcut parse_shortcut(std::string_view text);

// Main thread only; needs the display.
class GlobalShortcuts {
 public:
  // `on_press` runs on the main thread at each press (releases are not reported).
  // Throws ShortcutError when the combination cannot be grabbed (another
  // program holds it, or the keyboard has no such key).
  void register_shortcut(const Shortcut& shortcut, std::function<void()> on_press);
  void unregister_all();
  ~GlobalShortcuts();

  struct Binding {
    unsigned keycode;
    unsigned modifiers;
    std::function<void()> on_press;
  };

 private:
  std::vector<std::unique_ptr<Binding>> bindings_;
  bool filtering_ = false;
};

}  // namespace shell
