#pragma once
// The desktop shell: GTK windows with a web view each, one web context for
// both, the page bridge (calls in, answers and callbacks out) and events.
// Everything here runs on the main thread unless a method says otherwise.
#include "dispatch/command_table.hpp"
#include "shell/asset_table.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shell {

using Json = dispatch::Json;

struct WindowOptions {
  std::string label;
  std::string page = "index.html";  // relative to the application origin
  std::string title;
  int width = 800, height = 600;
  std::optional<std::pair<int, int>> min_size;
  bool decorated = true;
  bool resizable = true;
  bool visible = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool centered = false;
};

struct Window {
  std::string label;
  std::uint64_t id = 0;
  GtkWindow* gtk = nullptr;
  WebKitWebView* view = nullptr;
};

// A facility command ("plugin:app|version"): runs on the main thread and
// answers through the reply, at once or later.
struct FacilityCall {
  Json args;
  std::string window;
  std::uint64_t webview = 0;
  std::shared_ptr<dispatch::PageTarget> page;  // for channels the facility feeds
};
using Facility = std::function<void(const FacilityCall& call, dispatch::CallReply reply)>;

struct ShellOptions {
  std::string identifier;       // names the data folders of the web view
  const AssetProvider* assets;  // must outlive the shell
  bool automation = false;      // allow a WebDriver session to drive the windows
  std::string app_name, app_version;
};

class Shell {
 public:
  explicit Shell(ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // The one shell of the process, while it exists.
  static Shell* instance();

  Window& create_window(const WindowOptions& options);
  Window* window(const std::string& label);

  void set_invoke_handler(std::function<bool(dispatch::CommandCall)> handler);
  void register_facility(std::string name, Facility facility);

  // Emits an event to every listener, or only to those of one window. Any thread.
  void emit(const std::string& event, Json payload, std::optional<std::string> window = std::nullopt);

  // Event listeners registered by pages ("plugin:event|listen").
  std::uint64_t listen(std::uint64_t webview, std::string event, std::uint32_t handler);
  void unlisten(std::uint64_t webview, std::uint64_t event_id);

  bool automation() const { return options_.automation; }
  const ShellOptions& options() const { return options_; }

  // Runs the GTK main loop until quit().
  void run();
  void quit();

 private:
  struct PageTargetImpl;
  struct Listener {
    std::uint64_t id;
    std::uint64_t webview;
    std::string event;
    std::uint32_t handler;
  };

  static void on_script_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                                gpointer self);
  void handle_message(std::uint64_t webview, const std::string& text);
  Window* window_by_id(std::uint64_t id);
  void evaluate(std::uint64_t webview, const std::string& script);
  WebKitWebView* automation_view();

  ShellOptions options_;
  std::string invoke_key_;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::unique_ptr<Window>> windows_;
  std::map<std::string, Facility> facilities_;
  std::function<bool(dispatch::CommandCall)> invoke_handler_;
  std::vector<Listener> listeners_;
  std::uint64_t next_window_id_ = 1;
  std::uint64_t next_listener_id_ = 1;
  friend struct PageTargetImpl;
};

}  // namespace shell
