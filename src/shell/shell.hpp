#pragma once
// The desktop shell: GTK windows with a web view each, one web context for
// both, the page bridge (calls in, answers and callbacks out), events, and
// the facility commands ("plugin:<facility>|<command>") checked against the
// capability set. Everything here runs on the main thread unless a method
// says otherwise.
#include "dispatch/call.hpp"
#include "shell/asset_table.hpp"
#include "shell/capabilities.hpp"
#include "shell/page_outbox.hpp"
#include "shell/resources.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shell {

using util::Json;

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
  bool shadow = true;
  bool centered = false;
  // The page waits until the window of this label has shown its first frame
  // (`first_frame_shown`), so a hidden window does not slow the start of a shown one.
  std::optional<std::string> load_after;
  // The page is rendered by the web process of the window of this label (a related
  // view), so a window that is mostly hidden costs no web process of its own.
  std::optional<std::string> share_web_process_with;
};

struct Window {
  std::string label;
  std::uint64_t id = 0;
  GtkWindow* gtk = nullptr;
  WebKitWebView* view = nullptr;
  WindowOptions options;  // as created
  // Counts the documents the view has shown; a call belongs to the one it came from,
  // so answers and channel messages for a page that was replaced (or whose window
  // closed) are dropped and its streams learn that it has gone.
  std::shared_ptr<std::atomic<std::uint64_t>> page_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// An event of a window that the window-event handler sees.
struct WindowEvent {
  enum class Kind { close_requested, focused, blurred };
  Kind kind;
  // For close_requested: set to keep the window open.
  bool prevent_close = false;
};

// A facility command as the page sent it: `call` carries the name, the
// arguments and the page the answer goes to; `permit` the scopes its grants
// allow.
struct FacilityCall {
  dispatch::CommandCall call;
  std::string window;        // label of the calling window
  std::uint64_t webview = 0;
  Permit permit;
  const Json& args() const { return call.args; }
};
// Runs on the main thread and answers through the reply, at once or later
// from any thread. A thrown exception rejects the call with its text.
using Facility = std::function<void(const FacilityCall& call, dispatch::CallReply reply)>;

struct ShellOptions {
  std::string identifier;       // names the data folders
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

  // Scripts every page gets before its own, in order; add before the windows.
  void add_page_script(std::string script);

  Window& create_window(const WindowOptions& options);
  // The window of `label` has drawn its first frame: the work put off until then
  // (pages of windows created with `load_after` among it) runs, each once, in order.
  void first_frame_shown(const std::string& label);
  // Runs `work` on the main thread once the window of `label` has drawn its first frame.
  void after_first_frame(const std::string& label, std::function<void()> work);
  Window* window(const std::string& label);
  std::vector<Window*> windows();
  void set_window_event_handler(std::function<void(Window&, WindowEvent&)> handler);

  void set_invoke_handler(std::function<bool(dispatch::CommandCall)> handler);
  void register_facility(std::string name, Facility facility);
  const CapabilitySet& capabilities() const { return capabilities_; }
  ResourceTable& resources() { return resources_; }

  // Emits an event to every listener, or only to those of one window. Any thread.
  void emit(const std::string& event, Json payload, std::optional<std::string> window = std::nullopt);

  // Event listeners registered by pages ("plugin:event|listen").
  std::uint64_t listen(std::uint64_t webview, std::string event, std::uint32_t handler);
  void unlisten(std::uint64_t webview, std::uint64_t event_id);

  bool automation() const { return options_.automation; }
  const ShellOptions& options() const { return options_; }

  // Runs the GTK main loop until exit(); returns the exit code.
  int run();
  // Ends the main loop with `code`; any thread.
  void exit(int code = 0);
  // Ends the main loop and starts the executable again once the exit path has run.
  void restart();
  bool restart_requested() const { return restart_; }

 private:
  void load_page(Window& win);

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
  void run_facility(dispatch::CommandCall call, Window& win);
  void on_window_event(std::uint64_t window_id, WindowEvent& event);
  void forget_window(std::uint64_t window_id);
  Window* window_by_id(std::uint64_t id);
  // Queues `frame` for the page of document `generation` in the view's outbox.
  void queue(std::uint64_t webview, PageFrame frame, std::uint64_t generation);
  // A request of a page for its outbox, checked to come from one of our pages.
  void pull(WebKitURISchemeRequest* request);
  WebKitWebView* automation_view();

  ShellOptions options_;
  std::string invoke_key_;
  CapabilitySet capabilities_;
  ResourceTable resources_;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::string> page_scripts_;
  std::vector<std::unique_ptr<Window>> windows_;
  bool gpu_available_ = true;  // a render node was found at start
  std::vector<std::pair<std::string, std::function<void()>>> after_first_frame_;
  std::vector<std::string> frames_shown_;
  std::map<std::string, Facility> facilities_;
  std::function<bool(dispatch::CommandCall)> invoke_handler_;
  std::function<void(Window&, WindowEvent&)> window_event_handler_;
  std::vector<Listener> listeners_;
  std::map<std::uint64_t, PageOutbox> outboxes_;  // by web view
  std::uint64_t next_window_id_ = 1;
  std::uint64_t next_listener_id_ = 1;
  int exit_code_ = 0;
  bool restart_ = false;
  friend struct PageTargetImpl;
};

}  // namespace shell
