#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <source_location>
#include <thread>

#include "support/wait.h"

namespace test_support {

// Runs `work` on this thread and expects it to end within `limit`. A thread that hangs cannot be
// stopped, so if it has not ended by then the test fails at once and its process ends: a hang shows
// as this failure, at the caller's line, and not as CTest's time-out of the whole program.
inline void ExpectEndsWithin(std::chrono::milliseconds limit, const std::function<void()>& work,
                             std::source_location where = std::source_location::current()) {
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
  std::jthread watchdog([&] {
    std::unique_lock lock(mutex);
    if (changed.wait_for(lock, limit, [&] { return ended; })) return;
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "It has not ended after " << limit.count() << " ms.";
    std::fflush(stdout);
    std::_Exit(EXIT_FAILURE);
  });
  const auto end = [&] {
    const std::lock_guard lock(mutex);
    ended = true;
    changed.notify_one();
  };
  try {
    work();
  } catch (...) {
    end();
    throw;
  }
  end();
}

}  // namespace test_support
