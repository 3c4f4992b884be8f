#include <cassert>
#include <thread>

#include "platform/linux/studio.hpp"

namespace studio {

namespace {

std::thread::id ui_thread_id;

}  // namespace

void mark_ui_thread() { ui_thread_id = std::this_thread::get_id(); }

void assert_on_ui_thread() { assert(std::this_thread::get_id() == ui_thread_id); }

// Always an idle source on the default context: g_main_context_invoke would run the task
// at once on the calling worker whenever that worker could take the context between two
// iterations of the main loop, and WebKit would then be touched off its thread.
void run_on_ui(std::function<void()> task) {
  using Task = std::function<void()>;
  auto holder = std::make_unique<Task>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      holder.release(), [](gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)); });
}

}  // namespace studio
