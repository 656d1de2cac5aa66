#pragma once

// Two central servers, two application servers, and one user's session at the first central
// server, whose services threads call over and over while the central servers fall silent. The
// client has no active scanner, as a plain host has none: its keep-alive runs inside the calls.
//
//   SilentCentrals scene;
//   scene.StartCalling(2);
//   scene.first.Freeze();  scene.second.Freeze();
//   scene.MakeKeepAliveDue();
//   ...
//   const CallRecord record = scene.Record(Role::kApplication);

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support/cluster/cluster.h"
#include "support/manual_clock.h"
#include "vekframework/IManagedService.h"
#include "vekframework/ServiceMgrFactory.h"

namespace silent_centrals {

using Clock = std::chrono::steady_clock;

// The shortest time-out that the library lets calls have, which the scene writes.
inline constexpr std::chrono::milliseconds kTimeout{30'000};

enum class Role {
  kApplication,  // calls a service bound once at a live application server
  kCentral,      // calls a service bound once at the session's central server
  kRequest,      // asks the central server for a service before each call of it
};

// What the calls of some threads came to since the latest `Mark`. A call counts when it ends.
struct CallRecord {
  CallRecord& operator+=(const CallRecord& other);

  std::int64_t answered = 0;
  // "error <code>" for a call, "request error <code>" for a request, and how many.
  std::map<std::string, std::int64_t> failures;
  Clock::duration longest{};
  // Of the calls begun after the thread's first failure since the mark.
  Clock::duration longestAfterFailure{};
  std::string slowest = "no call";  // How the longest ended.
};

class SilentCentrals {
 public:
  // Behind proxies, a central server can be cut off with `Server::SetTraffic`.
  explicit SilentCentrals(bool throughProxies = false);
  ~SilentCentrals();
  SilentCentrals(const SilentCentrals&) = delete;
  SilentCentrals& operator=(const SilentCentrals&) = delete;

  // `threads` for each role, each with a proxy of its own.
  void StartCalling(int threads);
  void StopCalling();

  // Sets the records aside: what follows counts afresh.
  void Mark();
  CallRecord Record(Role role) const;

  // Whether each thread of `role` has had so many failures since the mark.
  bool HasFailed(Role role, std::int64_t failures) const;

  // Waits until each thread has been answered in a call begun after `since`.
  [[nodiscard]] bool AwaitAnswers(Clock::time_point since, std::chrono::milliseconds limit);

  // The next call runs the keep-alive, and its question to the central servers.
  void MakeKeepAliveDue();

  const bool behindProxies;
  test_support::Cluster cluster;
  test_support::Server& first;  // Holds the session.
  test_support::Server& second;
  const test_support::Logon logon;

 private:
  class Caller;

  test_support::ManualClock m_clock;
  const test_support::RealPace m_pace{m_clock};
  std::optional<Veklibhelper500::ServiceMgrFactoryInit> m_manager;
  std::deque<Caller> m_callers;
};

// One thread's calls, through a proxy of its own.
class SilentCentrals::Caller {
 public:
  // `call` gives the empty text for an answer, or how it failed.
  explicit Caller(Role role, std::function<std::string()> call);
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  Role Kind() const { return m_role; }
  void Start();
  void Stop() { m_thread = {}; }
  void Mark();
  CallRecord Record() const;
  std::int64_t FailuresSinceMark() const;
  bool IsAnsweredSince(Clock::time_point since) const;

 private:
  void CallOnce();

  const Role m_role;
  const std::function<std::string()> m_call;

  mutable std::mutex m_mutex;  // Guards what follows, but for the thread.
  CallRecord m_record;
  std::int64_t m_failures = 0;
  Clock::time_point m_firstFailure = Clock::time_point::max();
  Clock::time_point m_latestAnswered{};  // When the latest answered call began.

  std::jthread m_thread;
};

}  // namespace silent_centrals
