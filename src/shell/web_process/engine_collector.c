/* Loaded into each web process of the application (Shell::Shell names its folder).
 *
 * The script engine collects when its own budget says so: it lets the heap grow by about
 * what the last collection kept before it collects again, and the process keeps the pages
 * the heap reached. A page that takes a burst (a list of 50,000 objects, a log followed at
 * tens of thousands of lines a second) knows better when the garbage of that burst is
 * there to be taken. This module gives the application's own pages, and no other, one
 * function for it: window.__tarnowickCollect() collects the whole heap at once, on the
 * page's thread.
 *
 * The engine's synchronous collection is exported by its library but not declared in its
 * public headers, so it is looked up when the module loads; where a build of the engine
 * lacks it the function falls back to the public hint, which only brings the next
 * collection nearer. */
#include <dlfcn.h>
#include <string.h>

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

typedef void (*Collector)(JSContextRef);

static Collector collect_now;

static const char kAppScheme[] = "tarnowick:";

static JSValueRef collect(JSContextRef ctx, JSObjectRef function, JSObjectRef self, size_t argc,
                          const JSValueRef argv[], JSValueRef* exception) {
  (void)function;
  (void)self;
  (void)argc;
  (void)argv;
  (void)exception;
  if (collect_now)
    collect_now(ctx);
  else
    JSGarbageCollect(ctx);
  return JSValueMakeUndefined(ctx);
}

static void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                                     gpointer data) {
  (void)data;
  (void)page;
  const char* uri = webkit_frame_get_uri(frame);
  if (!webkit_frame_is_main_frame(frame) || !uri || strncmp(uri, kAppScheme, sizeof kAppScheme - 1) != 0) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef ctx = webkit_frame_get_javascript_context_for_script_world(frame, world);
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSStringRef name = JSStringCreateWithUTF8CString("__tarnowickCollect");
  JSObjectRef function = JSObjectMakeFunctionWithCallback(ctx, name, collect);
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), name, function,
                      kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum | kJSPropertyAttributeDontDelete, NULL);
  JSStringRelease(name);
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  (void)extension;
  collect_now = (Collector)dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging");
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   NULL);
}
