/*
 * Opens the application's windows and carries calls and answers between their pages and the core.
 * A page's message passes from on_script_message to handle_message, which checks it and hands it
 * to run_facility or to the invoke handler, together with a PageTargetImpl to answer through.
 * Answers go over the main thread into the window's outbox, and the page fetches them from there
 * through pull. A window's page_generation links these steps: it goes up when a new document is
 * committed or the window is forgotten, and frames made for an earlier one are dropped.
 */
#include "shell/shell.hpp"

#include "platform/folders.hpp"
#include "platform/gpu.hpp"
#include "shell/app_icon.hpp"
#include "shell/app_scheme.hpp"
#include "shell/main_thread.hpp"
#include "shell/call_message.hpp"
#include "shell/page_interface.hpp"
#include "shell/script_engine.hpp"
#include "util/base64.hpp"
#include "util/json.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <random>

namespace shell {
namespace {

constexpr std::string_view kShellLog = "tarnowick_lib::shell";
// How often each web process reads its own memory footprint (see Shell::Shell).
constexpr double kMemoryPressurePollSeconds = 300;
// Set by the constructor and cleared at the end of the destructor. Work posted to the main thread
// reads it there instead of keeping a Shell pointer, so work that runs too late finds null and
// leaves the Shell alone.
Shell* the_shell = nullptr;

// Four 32-bit draws, each padded to eight digits (255 gives 000000ff), make 32 hexadecimal
// characters. The page script puts the key into a string literal unescaped, which these characters
// allow.
std::string random_key() {
  std::random_device rd;
  std::string key;
  for (int i = 0; i < 4; ++i) key += fmt::format("{:08x}", rd());
  return key;
}

// Invalid UTF-8 in a string becomes the replacement character; with the default handler dump would
// throw. A body made here is therefore valid UTF-8 and does not force its response to go as bytes.
std::string to_js(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::uint64_t window_id_of(GtkWidget* widget) {
  return static_cast<std::uint64_t>(reinterpret_cast<uintptr_t>(g_object_get_data(G_OBJECT(widget), "window-id")));
}

// The application's icon for every window it opens.
void set_default_icon() {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return;
  auto png = app_icon_png();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
  }
  g_object_unref(loader);
}

// The character after the origin must be a slash or the end, since a longer host name can begin
// with the same text. A view that has no address yet counts as outside.
bool is_app_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  std::string_view u = uri ? uri : "";
  std::string_view origin = app_origin;
  return u.starts_with(origin) && (u.size() == origin.size() || u[origin.size()] == '/');
}

}  // namespace

// Answers and callbacks of one web view, carried to the main thread and queued in its outbox.
struct Shell::PageTargetImpl : dispatch::PageTarget {
  // Ties the target to the document that is current now. The generation counter is shared with the
  // Window, so gone can still read it after the window is destroyed.
  PageTargetImpl(const Window& win)
      : webview_(win.id), label_(win.label), generation_(win.page_generation), born_(generation_->load()) {}

  void answer(std::uint64_t call_id, bool ok, Json value) override { answer_text(call_id, ok, to_js(value)); }
  void answer_text(std::uint64_t call_id, bool ok, std::string json_text) override {
    post({.kind = ok ? PageFrame::Kind::answer : PageFrame::Kind::rejection,
          .id = call_id,
          .body = std::move(json_text)});
  }
  void answer_pieces(std::uint64_t call_id, bool ok, std::vector<std::string> pieces) override {
    if (pieces.empty()) return answer_text(call_id, ok, "null");
    // The last piece becomes the body and the others go ahead of it: from x, y and z the body is z
    // and earlier holds x and y, which frames_stream writes in that order.
    std::string last = std::move(pieces.back());
    pieces.pop_back();
    post({.kind = ok ? PageFrame::Kind::answer : PageFrame::Kind::rejection,
          .id = call_id,
          .body = std::move(last),
          .earlier = std::move(pieces)});
  }
  void deliver(std::uint32_t callback_id, Json payload) override { deliver_text(callback_id, to_js(payload)); }
  void deliver_text(std::uint32_t callback_id, std::string json_text) override {
    post({.kind = PageFrame::Kind::callback, .id = callback_id, .body = std::move(json_text)});
  }
  void deliver_bytes(std::uint32_t callback_id, std::uint32_t index, std::string bytes) override {
    post({.kind = PageFrame::Kind::bytes, .id = callback_id, .index = index, .body = std::move(bytes)});
  }
  std::string window_label() const override { return label_; }
  bool gone() const override { return generation_->load() != born_; }
  std::size_t in_flight() const override { return in_flight_->load(); }

 private:
  // Drops the frame at once when its document has gone. Otherwise the frame is counted here,
  // before the hop to the main thread, and counted down once by whichever ends its way: the
  // lambda, Shell::queue or the outbox.
  void post(PageFrame frame) {
    if (gone()) return;
    ++*in_flight_;
    frame.in_flight = in_flight_;
    // Captures copies and no pointer to this target, which may be destroyed before the lambda
    // runs.
    run_on_main([id = webview_, generation = generation_, born = born_, frame = std::move(frame)]() mutable {
      // Checked again on the main thread, where a new document is committed.
      if (the_shell && generation->load() == born) the_shell->queue(id, std::move(frame), born);
      else --*frame.in_flight;
    });
  }
  std::uint64_t webview_;
  std::string label_;
  std::shared_ptr<std::atomic<std::uint64_t>> generation_;
  std::uint64_t born_;
  InFlight in_flight_ = std::make_shared<std::atomic<std::size_t>>(0);
};

Shell::Shell(ShellOptions options)
    : options_(std::move(options)),
      invoke_key_(random_key()),
      capabilities_(CapabilitySet::application(options_.automation)) {
  the_shell = this;
  gpu_available_ = platform::has_gpu_render_node();
  if (!gpu_available_) logging::info(kShellLog, "No GPU render node: the windows draw without accelerated compositing");
  auto data = platform::app_data_dir(options_.identifier);
  auto cache = platform::app_cache_dir(options_.identifier);
  // One persistent data manager for both windows, so they share localStorage.
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data ? (*data / "webview").c_str() : nullptr,
      "base-cache-directory", cache ? (*cache / "webview").c_str() : nullptr, nullptr);
  // The web process measures its own footprint at every memory-pressure poll by reading all of
  // /proc/self/smaps, which costs it tens of milliseconds each time: at the default 30 s that was most
  // of what a hidden window cost. Our pages sit far below any threshold that the poll acts on, so
  // it runs every few minutes.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(pressure, kMemoryPressurePollSeconds);
  // Both settings can only be given while the context is being constructed, hence g_object_new.
  // The context keeps what it needs of them, so both are released below.
  context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                             "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Before the first web view: a web process loads its modules when it starts.
  if (auto modules = web_process_module_dir())
    webkit_web_context_set_web_extensions_directory(context_, modules->c_str());
  else
    logging::info(kShellLog, "No web-process module folder: the pages collect their heap only when the engine does");
  // The assets must be set, as the pointer is dereferenced here.
  register_app_scheme(context_, *options_.assets, [this](WebKitURISchemeRequest* request) { pull(request); });
  set_default_icon();

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       auto* shell = static_cast<Shell*>(self);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, shell->options_.app_name.c_str());
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                          return static_cast<Shell*>(self)->automation_view();
                                        }),
                                        self);
                     }),
                     this);
    logging::warn(kShellLog, "automation is enabled: a WebDriver session may drive the windows");
  }
}

Shell::~Shell() {
  // Held pulls end while their views are still there.
  outboxes_.clear();
  // Destroying a window calls back into forget_window: take the list first.
  auto all = std::move(windows_);
  // With the list already empty, forget_window finds no window and no label, so destroying the
  // main window here does not ask for an exit. The Window objects stay in `all` until the end,
  // because the handlers of their views still point to their generation counters.
  windows_.clear();
  for (auto& w : all)
    if (w->gtk) gtk_widget_destroy(GTK_WIDGET(w->gtk));
  if (context_) g_object_unref(context_);
  the_shell = nullptr;
}

// Sets the view up before any page loads: scripts and message handler first, then the window's
// signals, then the entry in windows_. Messages and pulls are matched against that list, so a page
// loaded before it would go unheard.
Window& Shell::create_window(const WindowOptions& o) {
  auto win = std::make_unique<Window>();
  win->label = o.label;
  win->id = next_window_id_++;
  win->options = o;

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  std::string script = page_interface_script(invoke_key_, "linux");
  // Only the top frame gets the script and with it the key; frames embedded in the page do not. It
  // is added before the extra scripts, so these find the interface in place.
  WebKitUserScript* user_script = webkit_user_script_new(
      script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
      nullptr);
  webkit_user_content_manager_add_script(ucm, user_script);
  webkit_user_script_unref(user_script);
  for (const std::string& extra : page_scripts_) {
    WebKitUserScript* s = webkit_user_script_new(extra.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, s);
    webkit_user_script_unref(s);
  }
  // The message signal passes the content manager, not the view, so the id travels on it. Each
  // window has a manager of its own.
  g_object_set_data(G_OBJECT(ucm), "webview-id", reinterpret_cast<gpointer>(static_cast<uintptr_t>(win->id)));
  // Connected before the handler is registered, so no message can arrive with nobody listening.
  g_signal_connect(ucm, "script-message-received::tarnowick", G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler(ucm, "tarnowick");

  // Without a window of the wanted label this stays null, and the view is made in the common
  // context instead.
  WebKitWebView* related = nullptr;
  if (o.share_web_process_with)
    for (auto& w : windows_)
      if (w->label == *o.share_web_process_with) related = w->view;
  const gboolean automation = options_.automation ? TRUE : FALSE;
  // A related view takes its web context (and web process) from the other view.
  win->view = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                     "user-content-manager", ucm, "is-controlled-by-automation",
                                                     automation, nullptr))
                      : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                     "user-content-manager", ucm, "is-controlled-by-automation",
                                                     automation, nullptr));
  g_object_unref(ucm);
  WebKitSettings* settings = webkit_web_view_get_settings(win->view);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // No page draws with WebGL (charts are SVG, the terminal draws in the DOM); left on, it kept
  // about 6 MiB more in the web process once idle.
  webkit_settings_set_enable_webgl(settings, FALSE);
  // Without a GPU, composited layers are drawn by a software GL rasteriser, which
  // costs far more than the web view's own drawing (start-up, charts, scrolling).
  if (!gpu_available_)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  win->gtk = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(win->gtk, o.title.c_str());
  gtk_window_set_default_size(win->gtk, o.width, o.height);
  if (o.min_size) {
    GdkGeometry hints{};
    hints.min_width = o.min_size->first;
    hints.min_height = o.min_size->second;
    gtk_window_set_geometry_hints(win->gtk, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(win->gtk, o.decorated);
  gtk_window_set_resizable(win->gtk, o.resizable);
  gtk_window_set_keep_above(win->gtk, o.always_on_top);
  gtk_window_set_skip_taskbar_hint(win->gtk, o.skip_taskbar);
  gtk_window_set_skip_pager_hint(win->gtk, o.skip_taskbar);
  // `shadow`: an undecorated X11 window draws none of its own, so off needs nothing.
  if (o.centered) gtk_window_set_position(win->gtk, GTK_WIN_POS_CENTER);
  // The visual has to be chosen before the window is realized below. On a screen without an RGBA
  // visual the window keeps its default one.
  if (o.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(win->gtk));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(win->gtk), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(win->gtk), TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(win->view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(win->gtk), GTK_WIDGET(win->view));
  g_object_set_data(G_OBJECT(win->gtk), "window-id", reinterpret_cast<gpointer>(static_cast<uintptr_t>(win->id)));
  // GTK asks here before it closes the window. TRUE stops it; FALSE lets it destroy the window,
  // which raises destroy below and so reaches forget_window.
  g_signal_connect(win->gtk, "delete-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer self) -> gboolean {
                     WindowEvent event{WindowEvent::Kind::close_requested};
                     static_cast<Shell*>(self)->on_window_event(window_id_of(widget), event);
                     return event.prevent_close ? TRUE : FALSE;
                   }),
                   this);
  g_signal_connect(win->gtk, "focus-in-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer self) -> gboolean {
                     WindowEvent event{WindowEvent::Kind::focused};
                     static_cast<Shell*>(self)->on_window_event(window_id_of(widget), event);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(win->gtk, "focus-out-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer self) -> gboolean {
                     WindowEvent event{WindowEvent::Kind::blurred};
                     static_cast<Shell*>(self)->on_window_event(window_id_of(widget), event);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(win->gtk, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                     static_cast<Shell*>(self)->forget_window(window_id_of(widget));
                   }),
                   this);

  // A new document: whatever the previous one had asked for is no longer its own.
  g_signal_connect(win->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer generation) {
                     // Raised at commit, not when loading starts, since until then the previous
                     // document is still the one running. From here on its targets report gone and
                     // their frames are dropped.
                     if (event == WEBKIT_LOAD_COMMITTED) ++*static_cast<std::atomic<std::uint64_t>*>(generation);
                   }),
                   win->page_generation.get());
  if (o.visible) gtk_widget_show_all(GTK_WIDGET(win->gtk));
  else gtk_widget_realize(GTK_WIDGET(win->gtk));

  // The list owns the Windows through pointers, so the returned reference stays valid when the
  // list grows; it ends when the window is destroyed.
  windows_.push_back(std::move(win));
  Window& created = *windows_.back();
  if (!o.load_after) {
    load_page(created);
  } else {
    // Looked up again: the window may be gone by then.
    after_first_frame(*o.load_after, [this, id = created.id] {
      for (auto& w : windows_)
        if (w->id == id) load_page(*w);
    });
  }
  return created;
}

void Shell::load_page(Window& win) {
  std::string uri = std::string(app_origin) + "/" + win.options.page;
  webkit_web_view_load_uri(win.view, uri.c_str());
}

// Only the first report for a label has an effect. The label is recorded before the work runs, so
// work that calls after_first_frame for the same label runs at once instead of waiting for a frame
// already counted.
void Shell::first_frame_shown(const std::string& label) {
  if (std::find(frames_shown_.begin(), frames_shown_.end(), label) != frames_shown_.end()) return;
  frames_shown_.push_back(label);
  // Moved out before running, because the work may itself add to after_first_frame_, which must
  // not change while it is being searched.
  std::vector<std::function<void()>> due;
  std::erase_if(after_first_frame_, [&](auto& entry) {
    if (entry.first != label) return false;
    due.push_back(std::move(entry.second));
    return true;
  });
  for (auto& work : due) work();
}

void Shell::after_first_frame(const std::string& label, std::function<void()> work) {
  if (std::find(frames_shown_.begin(), frames_shown_.end(), label) != frames_shown_.end()) return work();
  after_first_frame_.emplace_back(label, std::move(work));
}

Window* Shell::window(const std::string& label) {
  for (auto& w : windows_)
    if (w->label == label) return w.get();
  return nullptr;
}

// Null once the window is closed. Signals and posted work carry the id and look the window up
// here, so they do not keep a pointer that could dangle.
Window* Shell::window_by_id(std::uint64_t id) {
  for (auto& w : windows_)
    if (w->id == id) return w.get();
  return nullptr;
}

std::vector<Window*> Shell::windows() {
  std::vector<Window*> all;
  for (auto& w : windows_) all.push_back(w.get());
  return all;
}

void Shell::set_window_event_handler(std::function<void(Window&, WindowEvent&)> handler) {
  window_event_handler_ = std::move(handler);
}

// Affects windows created afterwards; create_window adds the scripts to the new view's content
// manager.
void Shell::add_page_script(std::string script) { page_scripts_.push_back(std::move(script)); }

// The event is passed by reference so that the handler can set prevent_close, which the
// delete-event callback reads after this returns.
void Shell::on_window_event(std::uint64_t window_id, WindowEvent& event) {
  Window* win = window_by_id(window_id);
  if (!win) return;
  // The page of the window hears about its own focus changes.
  if (event.kind == WindowEvent::Kind::focused) emit("window://focus", nullptr, win->label);
  if (event.kind == WindowEvent::Kind::blurred) emit("window://blur", nullptr, win->label);
  if (window_event_handler_) window_event_handler_(*win, event);
}

// Runs from the destroy signal. Erasing the outbox resets it, which ends a held pull and counts
// down the frames that were queued or not yet confirmed.
void Shell::forget_window(std::uint64_t id) {
  std::erase_if(listeners_, [id](const Listener& l) { return l.webview == id; });
  std::string label;
  std::erase_if(windows_, [&](const std::unique_ptr<Window>& w) {
    if (w->id != id) return false;
    label = w->label;
    ++*w->page_generation;  // its page has gone with it
    return true;
  });
  outboxes_.erase(id);
  // Without the main window nothing can bring the application back.
  if (label == "main") exit(0);
}

WebKitWebView* Shell::automation_view() {
  Window* main = window("main");
  return main ? main->view : nullptr;
}

// The handler returns false for a command it does not know, and handle_message then answers that
// it was not found; after true the answer is left to the handler.
void Shell::set_invoke_handler(std::function<bool(dispatch::CommandCall)> handler) {
  invoke_handler_ = std::move(handler);
}

// The name is the full command, such as plugin:resources|close, because run_facility looks it up
// as the page sent it. Registering a name again replaces the earlier facility.
void Shell::register_facility(std::string name, Facility facility) {
  facilities_[std::move(name)] = std::move(facility);
}

void Shell::on_script_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer self) {
  auto id = static_cast<std::uint64_t>(reinterpret_cast<uintptr_t>(g_object_get_data(G_OBJECT(manager), "webview-id")));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  static_cast<Shell*>(self)->handle_message(id, text ? text : "");
  g_free(text);
}

// Tells three failures apart: a drop is not answered, a refusal has a usable id and rejects that
// call, and an error in the arguments alone travels on with the call in args_error.
void Shell::handle_message(std::uint64_t webview, const std::string& text) {
  Window* win = window_by_id(webview);
  if (!win) return;
  // Calls without the launch key, or from a page outside the application's
  // origin, are dropped unanswered.
  auto read = read_call_message(text, invoke_key_);
  if (read.outcome == CallMessage::Outcome::drop && read.error.empty()) return;
  if (!is_app_page(win->view)) {
    logging::warn(kShellLog, "dropped a call from a page outside the application");
    return;
  }
  if (read.outcome == CallMessage::Outcome::drop) {
    logging::warn(kShellLog, "dropped a call that cannot be answered: {}", read.error);
    return;
  }
  if (read.outcome == CallMessage::Outcome::refuse) {
    std::make_shared<PageTargetImpl>(*win)->answer(read.id, false, read.error);
    return;
  }
  Json message = std::move(read.message);
  std::optional<std::string> strict_error = std::move(read.args_error);

  auto page = std::make_shared<PageTargetImpl>(*win);
  dispatch::CommandCall call;
  call.name = message["cmd"].get<std::string>();
  call.call_id = message["id"].get<std::uint64_t>();
  call.page = page;
  // A raw payload comes as base64, from toBase64 in the page script, and takes the place of args;
  // a text that does not decode rejects the call.
  if (message.contains("bytes") && message["bytes"].is_string()) {
    auto bytes = util::base64_decode(message["bytes"].get<std::string>());
    if (!bytes) {
      page->answer(call.call_id, false, "invalid raw payload");
      return;
    }
    call.bytes = std::move(*bytes);
  } else if (message.contains("args")) {
    call.args = std::move(message["args"]);
  }
  call.args_error = std::move(strict_error);

  if (call.name.starts_with("plugin:")) {
    run_facility(std::move(call), *win);
    return;
  }
  // Copied because the call is moved into the handler, and the answer for an unknown command still
  // needs both.
  std::string name = call.name;
  std::uint64_t call_id = call.call_id;
  if (!invoke_handler_ || !invoke_handler_(std::move(call)))
    page->answer(call_id, false, fmt::format("Command {} not found", name));
}

void Shell::run_facility(dispatch::CommandCall call, Window& win) {
  dispatch::CallReply reply(call.page, call.call_id);
  // Every facility command is checked against the capability set first; the
  // facility does not run for a refused one.
  auto permit = capabilities_.check(call.name, win.label, true);
  if (!permit) {
    reply.reject(acl_refusal(call.name));
    return;
  }
  // Looked up after the check, so an unregistered command outside the capability set gets the
  // refusal, not "not found".
  auto it = facilities_.find(call.name);
  if (it == facilities_.end()) {
    reply.reject(fmt::format("Command {} not found", call.name));
    return;
  }
  // An exception becomes a rejection of this call. It must not leave through the C signal code of
  // GTK that led here, and the page would be left waiting for an answer.
  try {
    it->second(FacilityCall{std::move(call), win.label, win.id, std::move(*permit)}, reply);
  } catch (const std::exception& e) {
    reply.reject(std::string(e.what()));
  }
}

void Shell::queue(std::uint64_t webview, PageFrame frame, std::uint64_t generation) {
  // Checked first because outboxes_[webview] creates a missing entry: a late frame would otherwise
  // leave an outbox for a closed window.
  if (!window_by_id(webview)) {
    if (frame.in_flight) --*frame.in_flight;
    return;
  }
  outboxes_[webview].push(std::move(frame), generation);
}

// Finds the window by the view that made the request, not by anything the page says. The outbox
// gets the generation current at this moment.
void Shell::pull(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  Window* win = nullptr;
  for (auto& w : windows_)
    if (w->view == view) win = w.get();
  // Only our own page of one of our windows reads its outbox: the launch key it was given
  // and the application's origin, as for its calls.
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* key = headers ? soup_message_headers_get_one(headers, outbox_key_header) : nullptr;
  if (!win || !is_app_page(view) || !key || invoke_key_ != key) {
    logging::warn(kShellLog, "refused a read of the page outbox from outside the application's pages");
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not allowed");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  outboxes_[win->id].pull(request, win->page_generation->load());
}

void Shell::emit(const std::string& event, Json payload, std::optional<std::string> target) {
  // The arguments are copied or moved into the lambda, as it may run after emit has returned.
  // Without a target the event goes to each open window that listens, once per matching listener.
  run_on_main([event, payload = std::move(payload), target = std::move(target)] {
    Shell* shell = the_shell;
    if (!shell) return;
    for (const Listener& l : shell->listeners_) {
      if (l.event != event) continue;
      Window* win = shell->window_by_id(l.webview);
      if (!win || (target && win->label != *target)) continue;
      Json envelope{{"event", event}, {"id", l.id}, {"payload", payload}};
      shell->queue(l.webview, PageFrame{.kind = PageFrame::Kind::callback, .id = l.handler, .body = to_js(envelope)},
                   win->page_generation->load());
    }
  });
}

std::uint64_t Shell::listen(std::uint64_t webview, std::string event, std::uint32_t handler) {
  std::uint64_t id = next_listener_id_++;
  listeners_.push_back(Listener{id, webview, std::move(event), handler});
  return id;
}

// Both numbers must match, so an id that belongs to another window's listener removes nothing.
void Shell::unlisten(std::uint64_t webview, std::uint64_t event_id) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview == webview && l.id == event_id; });
}

int Shell::run() {
  gtk_main();
  return exit_code_;
}

// Inside the class a bare exit means this method, not the C library's. It ends the main loop, not
// the process; when no loop is running, it just stores the code.
void Shell::exit(int code) {
  run_on_main([code] {
    if (!the_shell) return;
    the_shell->exit_code_ = code;
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

// Marks the wish and ends the loop with code 0; no new process is started here. The mark is posted
// ahead of the exit.
void Shell::restart() {
  run_on_main([] {
    if (the_shell) the_shell->restart_ = true;
  });
  exit(0);
}

}  // namespace shell
