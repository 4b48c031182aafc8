// A pool of worker threads for work that splits into independent tasks.
// Threads start as jobs first need them, one for each task up to the
// machine's cores, and stay for the life of the process, so a command of a
// few milliseconds pays no thread start-up after the first.
#pragma once
#include <functional>

namespace platform {

// The number of threads run_tasks spreads over, the caller's included.
int worker_count();

// Calls task(i) once for each i of 0..tasks-1 and returns when every call
// has returned. The tasks go to the pool's threads and the calling thread,
// each taking the next task as it becomes free, so a task must not depend
// on another having run. From inside a task (or while another thread runs
// tasks), the tasks run one after another on the calling thread.
void run_tasks(int tasks, const std::function<void(int)>& task);

}  // namespace platform
