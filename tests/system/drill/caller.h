#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "idl/vek_s_proxy.h"
#include "support/cluster/cluster.h"

namespace drill {

inline constexpr char kApplicationKind[] = "pageserver";

// What a caller asks for, and how.
struct Role {
  test_support::Logon logon;
  Nimbra500::SWCharString central;  // Where the user has logged on.
  bool callsCentralServer;

  // Gives its service up after each call, and asks for another with the first logon. Otherwise it
  // shares one with all who have the same role.
  bool asksEachTime;
};

using Clock = std::chrono::steady_clock;

// A call, with the request for its service if there was one.
struct TimedCall {
  Clock::time_point start{};
  Clock::duration length{};
  std::string description;  // Whose it was, and how it ended.
};

struct Tally {
  Tally& operator+=(const Tally& other);

  std::int64_t answered = 0;
  std::map<int, std::int64_t> callErrors;     // By code.
  std::map<int, std::int64_t> requestErrors;  // The same for the requests for a service.
  std::int64_t faults = 0;                    // Wrong answers, and errors that no caller expects.
  TimedCall slowest;
  // Of the calls that needed a central server while none answered, who are not in `slowest`.
  TimedCall slowestWithoutCentral;
};

// Odd while every central server is silent; it grows by one at each start and end of such a time.
using Blackouts = std::atomic<std::int64_t>;

// A thread that calls the test service through a proxy, over and over.
class Caller {
 public:
  Caller(Role role, const Blackouts& blackouts) : m_role(std::move(role)), m_blackouts(blackouts) {}

  void Start();

  // Waits for the call in flight. The proxy keeps its service.
  void Stop() { m_thread = {}; }

  // Sets aside all calls that have begun. Of those that follow, these tell how many failed before
  // the first was answered.
  void Mark();
  bool IsAnsweredSinceMark() const;
  std::int64_t FailuresSinceMark() const;

  Tally Counts() const;

  // The name of the server that gave the latest answer, or the empty text.
  std::string Server() const;
  bool CallsCentralServer() const { return m_role.callsCentralServer; }
  bool AsksEachTime() const { return m_role.asksEachTime; }

  // Who it is, and how its latest call ended.
  std::string Describe() const;

 private:
  void CallOnce();
  void Obtain();
  bool IsRightAnswer(std::string& answerer);
  std::string DescribeLocked() const;

  const Role m_role;
  const Blackouts& m_blackouts;
  VEKSERVICES_NAMESPACE::VEK_VEKs_SessionBatchExProxy m_proxy;

  mutable std::mutex m_mutex;  // Guards all that follows, but for the thread.
  Tally m_tally;
  std::string m_latest = "no call has ended";
  std::string m_server;
  std::int64_t m_mark = 0;
  std::int64_t m_failuresSinceMark = 0;
  bool m_isAnsweredSinceMark = false;

  std::jthread m_thread;
};

}  // namespace drill
