// The worker pool: every task runs once, jobs follow each other without
// mixing, and tasks that start tasks, or two callers at once, finish.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/workers.h"

namespace {

TEST(Workers, EveryTaskRunsOnceInJobAfterJob) {
  for (int round = 0; round < 2000; ++round) {
    const int tasks = 1 + round % 37;
    std::vector<std::atomic<int>> runs(static_cast<size_t>(tasks));
    platform::run_tasks(tasks, [&](int i) { runs[size_t(i)].fetch_add(1); });
    for (int i = 0; i < tasks; ++i) ASSERT_EQ(runs[size_t(i)].load(), 1) << "round " << round << " task " << i;
  }
  platform::run_tasks(0, [](int) { FAIL() << "no task was asked for"; });
}

TEST(Workers, TasksThatRunTasksAndTwoCallersFinish) {
  std::atomic<long> sum{0};
  platform::run_tasks(8, [&](int i) { platform::run_tasks(10, [&](int j) { sum += i * 10 + j; }); });
  EXPECT_EQ(sum.load(), 79 * 80 / 2);

  std::atomic<long> a{0}, b{0};
  std::thread other([&] {
    for (int k = 0; k < 300; ++k) platform::run_tasks(16, [&](int i) { a += i; });
  });
  for (int k = 0; k < 300; ++k) platform::run_tasks(16, [&](int i) { b += i; });
  other.join();
  EXPECT_EQ(a.load(), 300L * 120);
  EXPECT_EQ(b.load(), 300L * 120);
}

}  // namespace
