#include "platform/workers.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

namespace {

constexpr int kMostWorkers = 64;

class Pool {
 public:
  explicit Pool(int threads) : threads_(threads) {}

  // Runs a job; false when the pool is already busy with another.
  bool run(int tasks, const std::function<void(int)>& task) {
    std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
    if (!busy.owns_lock()) return false;
    // Threads start as jobs first need them: small data never pay for more
    // threads than their few tasks use (new threads hold up the others'
    // page faults while they are made).
    const int wanted = std::min(tasks, threads_) - 1;
    if (started_ < wanted) {
      // The threads take no signals (they inherit the mask they start
      // with): Ctrl-C and the others always reach the interpreter's thread.
      sigset_t all, before;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, &before);
      for (; started_ < wanted; ++started_) {
        try {
          std::thread([this] { serve(); }).detach();
        } catch (const std::system_error&) {
          break;  // the tasks go to the threads there are
        }
      }
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      task_.store(&task);
      tasks_.store(tasks);
      next_.store(0);  // last: a worker late from the job before joins this one
      pending_ = tasks;
      ++generation_;
    }
    // As many threads as there are tasks beside the caller's are woken.
    if (tasks > started_) {
      wake_.notify_all();
    } else {
      for (int t = 1; t < tasks; ++t) wake_.notify_one();
    }
    work();
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
    task_.store(nullptr);
    return true;
  }

  // True on a thread that is running a task.
  static bool inside() { return inside_; }

 private:
  // Takes tasks until none is left.
  void work() {
    int finished = 0;
    inside_ = true;
    for (int i; (i = next_.fetch_add(1)) < tasks_.load();) {
      (*task_.load())(i);
      ++finished;
    }
    inside_ = false;
    if (finished == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ -= finished;
    if (pending_ == 0) done_.notify_all();
  }
  void serve() {
    unsigned seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return generation_ != seen && task_.load() != nullptr; });
        seen = generation_;
      }
      work();
    }
  }

  const int threads_;
  int started_ = 0;  // threads serving, beside the callers'
  std::mutex busy_;  // held by the thread whose job runs
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::atomic<const std::function<void(int)>*> task_{nullptr};
  std::atomic<int> tasks_{0};
  std::atomic<int> next_{0};
  int pending_ = 0;
  unsigned generation_ = 0;
  static thread_local bool inside_;
};

thread_local bool Pool::inside_ = false;

// Never destroyed: the threads wait until the process ends.
Pool& pool() {
  static Pool* p = new Pool(worker_count());
  return *p;
}

}  // namespace

int worker_count() {
  static const int n = std::clamp(int(std::thread::hardware_concurrency()), 1, kMostWorkers);
  return n;
}

void run_tasks(int tasks, const std::function<void(int)>& task) {
  if (tasks <= 0) return;
  if (tasks > 1 && worker_count() > 1 && !Pool::inside() && pool().run(tasks, task)) return;
  for (int i = 0; i < tasks; ++i) task(i);
}

}  // namespace platform
