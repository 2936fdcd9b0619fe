// Reference for the start-up benchmark: a bare WebKitGTK window of the same
// size that loads the same built front end from a folder, with nothing else.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <iterator>
#include <string>

// Answers requests for the bare scheme with files from the folder given as the only argument. main
// stores that folder in root and registers serve before loading the first page, because serve
// reads root on every request. type_of picks the content type from the path finally served.
static std::string root;

static const char* type_of(const std::string& p) {
  if (p.ends_with(".html")) return "text/html";
  if (p.ends_with(".js") || p.ends_with(".mjs")) return "text/javascript";
  if (p.ends_with(".css")) return "text/css";
  return "application/octet-stream";
}

static void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  std::ifstream in(root + path, std::ios::binary);
  if (!in) {
    // path changes along with the file so that type_of sees .html: a missing /a/b goes out as
    // text/html, not application/octet-stream.
    path = "/index.html";
    in.open(root + path, std::ios::binary);
  }
  auto* bytes = new std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  GInputStream* stream = g_memory_input_stream_new_from_data(
      bytes->data(), bytes->size(), nullptr);
  // The stream reads the string's buffer without copying it, so the string is tied to the stream
  // and deleted when the stream is finalized.
  g_object_set_data_full(G_OBJECT(stream), "b", bytes, [](gpointer p) { delete static_cast<std::string*>(p); });
  webkit_uri_scheme_request_finish(request, stream, bytes->size(), type_of(path));
  // Drops only the local reference; the request keeps its own while WebKit reads.
  g_object_unref(stream);
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  root = argv[1];
  gtk_init(&argc, &argv);
  WebKitWebContext* ctx = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(ctx, "bare", serve, nullptr, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(sec, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, "bare");
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1200, 800);
  gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
  GtkWidget* view = webkit_web_view_new_with_context(ctx);
  gtk_container_add(GTK_CONTAINER(win), view);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
  gtk_widget_show_all(win);
  gtk_main();
}
