#include "shell/main_thread.hpp"

#include <glib.h>

namespace shell {

void run_on_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  // g_main_context_invoke_full runs at once when already on the main thread;
  // an idle source keeps strict posting order from every thread instead.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace shell
