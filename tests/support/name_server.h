#pragma once

#include <optional>

#include "platform/base/string.h"
#include "support/child_process.h"
#include "support/loopback.h"
#include "support/temp_folder.h"

namespace test_support {

// A private omniNames on the loopback address, with a data folder of its own. Failures throw.
class NameServer {
 public:
  enum class State { kUp, kDown };

  // Its address is settled at once, and stays its own while it is down.
  explicit NameServer(State initial = State::kUp);

  // Returns once it answers. After `Kill` it comes back with the entries that it had.
  void Start();
  void Kill() { m_process.reset(); }

  // To freeze it, say. Only while it is up.
  ChildProcess& Process() { return m_process.value(); }

  // "127.0.0.1:port", as a factory or a factory monitor takes it.
  Nimbra500::SWCharString Uri() const;

 private:
  ReservedPort m_port;
  TempFolder m_data;
  std::optional<ChildProcess> m_process;
};

}  // namespace test_support
