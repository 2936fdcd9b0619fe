#include "shell/tray.hpp"

#include "util/atomic_file.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <fmt/format.h>

namespace shell {
namespace {

std::map<std::string, Tray*>& trays() {
  static std::map<std::string, Tray*> all;
  return all;
}

}  // namespace

TrayEntry::TrayEntry(GtkWidget* item) : item_(GTK_WIDGET(g_object_ref_sink(item))) {}
TrayEntry::~TrayEntry() { g_object_unref(item_); }
void TrayEntry::set_text(const std::string& text) { gtk_menu_item_set_label(GTK_MENU_ITEM(item_), text.c_str()); }
bool TrayEntry::enabled() const { return gtk_widget_get_sensitive(item_); }
std::string TrayEntry::text() const {
  const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item_));
  return label ? label : "";
}

TrayMenu::~TrayMenu() {
  entries_.clear();
  if (menu_) g_object_unref(menu_);
}

std::shared_ptr<TrayEntry> TrayMenu::entry(const std::string& id) const {
  for (const auto& [entry_id, e] : entries_)
    if (entry_id == id) return e;
  return nullptr;
}

util::Json TrayMenu::describe() const {
  auto items = util::Json::array();
  for (const std::string& id : order_) {
    if (id.empty()) {
      items.push_back({{"separator", true}});
      continue;
    }
    auto e = entry(id);
    items.push_back({{"id", id}, {"text", e->text()}, {"enabled", e->enabled()}});
  }
  return items;
}

std::unique_ptr<Tray> Tray::create(const std::string& id, std::string_view png, const std::filesystem::path& icon_dir,
                                   const std::string& tooltip, const std::vector<TrayItem>& menu,
                                   MenuHandler on_menu) {
  std::error_code ec;
  std::filesystem::create_directories(icon_dir, ec);
  if (ec) throw std::runtime_error(fmt::format("cannot create {}: {}", icon_dir.string(), ec.message()));
  std::string icon_name = id + "-icon";
  util::write_file_atomically(icon_dir / (icon_name + ".png"), png, 0644);

  std::unique_ptr<Tray> tray(new Tray());
  tray->id_ = id;
  tray->on_menu_ = std::move(on_menu);
  tray->indicator_ = app_indicator_new_with_path(id.c_str(), icon_name.c_str(),
                                                 APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir.c_str());
  if (!tray->indicator_) throw std::runtime_error("the tray icon could not be created");
  app_indicator_set_title(tray->indicator_, tooltip.c_str());
  tray->set_menu(tray->build_menu(menu));
  app_indicator_set_status(tray->indicator_, APP_INDICATOR_STATUS_ACTIVE);
  trays()[id] = tray.get();
  return tray;
}

Tray::~Tray() {
  trays().erase(id_);
  if (indicator_) g_object_unref(indicator_);
}

Tray* Tray::find(const std::string& id) {
  auto it = trays().find(id);
  return it == trays().end() ? nullptr : it->second;
}

std::shared_ptr<TrayMenu> Tray::build_menu(const std::vector<TrayItem>& items) {
  std::shared_ptr<TrayMenu> menu(new TrayMenu());
  menu->menu_ = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  for (const TrayItem& item : items) {
    if (item.separator) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu->menu_), gtk_separator_menu_item_new());
      menu->order_.emplace_back();
      continue;
    }
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(widget, item.enabled);
    g_object_set_data_full(G_OBJECT(widget), "tray-entry-id", g_strdup(item.id.c_str()), g_free);
    g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* w, gpointer self) {
                       const char* entry = static_cast<const char*>(g_object_get_data(G_OBJECT(w), "tray-entry-id"));
                       auto* tray = static_cast<Tray*>(self);
                       if (tray->on_menu_ && entry) tray->on_menu_(entry);
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu->menu_), widget);
    menu->entries_.emplace_back(item.id, std::make_shared<TrayEntry>(widget));
    menu->order_.push_back(item.id);
  }
  gtk_widget_show_all(menu->menu_);
  return menu;
}

void Tray::set_menu(std::shared_ptr<TrayMenu> menu) {
  app_indicator_set_menu(indicator_, GTK_MENU(menu->menu_));
  menu_ = std::move(menu);
}

void Tray::click(const std::string& id) {
  if (!menu_) return;
  if (auto e = menu_->entry(id); e && e->enabled()) gtk_menu_item_activate(GTK_MENU_ITEM(e->widget()));
}

}  // namespace shell
