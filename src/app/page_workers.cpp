/*
 * Finds this process's children that bear the page process's name, lowers the matching threads in
 * each and adds up the counts, which the command sends back as "lowered".
 */
#include "app/page_workers.hpp"

#include <unistd.h>

#include "app/dispatcher.hpp"
#include "base/thread_priority.hpp"

namespace app::page_workers {

// Acts on the threads present during the call.
int lower_worker_threads() {
  int lowered = 0;
  for (const pid_t web : base::threads::children_named(::getpid(), kWebProcessName)) {
    lowered += base::threads::lower_threads_named(web, kWorkerThreadName, kWorkerNice);
  }
  return lowered;
}

void register_commands(CommandTable& table) {
  table.add(make_command("lower_worker_priority", Mode::Async,
                         [](CommandContext&) -> base::Result<ReplyValue> {
                           return ReplyValue{{"lowered", lower_worker_threads()}};
                         }));
}

}  // namespace app::page_workers
