#pragma once
// A tray icon with a menu of text entries and separators. The menu can be
// replaced, and an entry's text changed in place through a shared handle.
// Main thread only, except where a method says otherwise.
#include "util/json.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _AppIndicator AppIndicator;

namespace shell {

struct TrayItem {
  std::string id;    // what the menu handler receives; empty for a separator
  std::string text;
  bool enabled = true;
  bool separator = false;
  static TrayItem entry(std::string id, std::string text, bool enabled = true) {
    return {std::move(id), std::move(text), enabled, false};
  }
  static TrayItem line() { return {"", "", false, true}; }
};

// One entry of a built menu. The handle keeps the entry alive, so a text
// written through it changes the entry inside whichever tray shows the menu.
class TrayEntry {
 public:
  explicit TrayEntry(GtkWidget* item);
  ~TrayEntry();
  TrayEntry(const TrayEntry&) = delete;
  TrayEntry& operator=(const TrayEntry&) = delete;
  void set_text(const std::string& text);
  std::string text() const;
  bool enabled() const;
  GtkWidget* widget() const { return item_; }

 private:
  GtkWidget* item_;
};

class TrayMenu {
 public:
  ~TrayMenu();
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;
  // Empty when the menu has no entry of that id.
  std::shared_ptr<TrayEntry> entry(const std::string& id) const;
  // [{id, text, enabled} | {separator: true}], top to bottom, as shown now.
  util::Json describe() const;

 private:
  friend class Tray;
  TrayMenu() = default;
  GtkWidget* menu_ = nullptr;
  std::vector<std::pair<std::string, std::shared_ptr<TrayEntry>>> entries_;
  std::vector<std::string> order_;  // ids, "" for a separator
};

class Tray {
 public:
  using MenuHandler = std::function<void(const std::string& id)>;

  // Creates the icon "id" from PNG bytes (written once into `icon_dir`, where
  // the desktop's tray reads it) with its tooltip and first menu. Throws with
  // the reason when the icon cannot be created. The tray hosts of this
  // desktop open the menu on a click of the icon and report no other icon
  // event to the program.
  static std::unique_ptr<Tray> create(const std::string& id, std::string_view png,
                                      const std::filesystem::path& icon_dir, const std::string& tooltip,
                                      const std::vector<TrayItem>& menu, MenuHandler on_menu);
  ~Tray();

  // A new menu whose entries report to this tray's menu handler.
  std::shared_ptr<TrayMenu> build_menu(const std::vector<TrayItem>& items);
  void set_menu(std::shared_ptr<TrayMenu> menu);
  const std::shared_ptr<TrayMenu>& menu() const { return menu_; }
  // As if the user clicked the entry (automation).
  void click(const std::string& id);

  // The tray icon of that id while it exists.
  static Tray* find(const std::string& id);

 private:
  Tray() = default;
  std::string id_;
  AppIndicator* indicator_ = nullptr;
  std::shared_ptr<TrayMenu> menu_;
  MenuHandler on_menu_;
};

}  // namespace shell
