#pragma once

#include <condition_variable>
#include <fstream>
#include <list>
#include <mutex>
#include <optional>

#include "support/cluster/fault.h"
#include "support/cluster/lines.h"

namespace test_support {

// Records a server's calls, and plays the faults that were ordered for them. Any thread may use it.
class Script {
 public:
  // With an empty path nothing is recorded.
  explicit Script(const std::string& journalPath);

  void Add(const std::string& pattern, const Fault& fault);
  void Heal();

  // Every operation begins with this. It may throw, wait or never return; an odd answer is the
  // operation's own to give.
  std::optional<Fault::Oddity> Enter(const std::string& operation, const Words& arguments = {});

 private:
  struct Order {
    std::string pattern;
    Fault fault;
  };

  std::optional<Fault> TakeFault(const std::string& operation, const Words& arguments);

  std::mutex m_mutex;
  std::condition_variable m_healed;
  std::ofstream m_journal;
  std::list<Order> m_orders;
  int m_healings = 0;
};

[[noreturn]] void ThrowAbuse(int code, const std::string& details);
[[noreturn]] void ThrowRefusal(const std::string& reason);

}  // namespace test_support
