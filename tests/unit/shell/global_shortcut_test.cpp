// The text form of global shortcuts: what parses into which key combination,
// and what is refused with which reason.
#include "shell/global_shortcut.hpp"

#include <gtest/gtest.h>

namespace global_shortcut_cases {

// The expected text is in GTK accelerator form: modifiers in angle brackets, then the key's name.
// Modifiers come out in one order whatever the input order, so "Ctrl+Shift+K" and "shift+ctrl+k"
// both give "<Shift><Control>k".
TEST(ShortcutText, ParsesModifiersAndOneKey) {
  struct Case {
    const char* text;
    const char* accelerator;
  } cases[] = {
      {"Ctrl+;", "<Control>semicolon"},
      {"CmdOrCtrl+;", "<Control>semicolon"},
      {"CommandOrControl+;", "<Control>semicolon"},
      {"Alt+Space", "<Alt>space"},
      {"Ctrl+Shift+K", "<Shift><Control>k"},
      {"shift+ctrl+k", "<Shift><Control>k"},
      {" Ctrl + Alt + F12 ", "<Control><Alt>F12"},
      {"Super+Enter", "<Super>Return"},
      {"Ctrl+Plus", "<Control>plus"},
      {"Ctrl+/", "<Control>slash"},
      {"Alt+ArrowUp", "<Alt>Up"},
      {"Ctrl+PageDown", "<Control>Page_Down"},
      {"Ctrl+5", "<Control>5"},
      {"F1", "F1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto s = shell::parse_shortcut(c.text);
    EXPECT_EQ(s.accelerator, c.accelerator);
    // The text is kept exactly as given, outer and inner spaces included, even though the
    // accelerator made from " Ctrl + Alt + F12 " has none.
    EXPECT_EQ(s.text, c.text);
  }
}

TEST(ShortcutText, RefusesWhatIsNotAShortcutAndSaysWhy) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "the shortcut is empty"},
      {"Ctrl+", "shortcut \"Ctrl+\" has no key"},
      {"Ctrl+Shift", "shortcut \"Ctrl+Shift\" has no key"},
      {"Ctrl+Foo", "unknown key \"Foo\" in shortcut \"Ctrl+Foo\""},
      {"Ctrl+A+B", "shortcut \"Ctrl+A+B\" has more than one key"},
      {"Hyper+A", "unknown modifier \"Hyper\" in shortcut \"Hyper+A\""},
      {"Ctrl+F25", "unknown key \"F25\" in shortcut \"Ctrl+F25\""},
  };
  for (const auto& c : cases) {
    try {
      shell::parse_shortcut(c.text);
      // Reached only when nothing was thrown; without it an accepted text would pass the case
      // unnoticed.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const shell::ShortcutError& e) {
      // Both sides are C strings, so they are compared by content, not by pointer.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace global_shortcut_cases
