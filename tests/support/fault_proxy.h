#pragma once

#include <cstdint>
#include <memory>

// Stands between a server and its clients on 127.0.0.1, at a port of its own, and passes their
// traffic on, or fails it as a sick network would. Where no firewall can cut a server off, it does.
namespace test_support {

class FaultProxy {
 public:
  enum class Mode {
    kPass,
    // Nothing moves either way, as with a frozen peer: new connections wait in the system's
    // queue, 128 of them, and what waited goes on once the proxy passes again.
    kHold,
    // As kHold, and an attempt to connect gets no answer at all, as where a firewall drops packets.
    kDrop,
    // Every connection, open or new, is reset at both ends.
    kReset,
    // New connections are refused, as where nothing listens, and open ones go on. The port stays
    // this proxy's.
    kRefuse,
  };

  // Passes on to `target` on 127.0.0.1. Throws std::runtime_error when the system refuses.
  explicit FaultProxy(std::uint16_t target);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  std::uint16_t Port() const;

  // Returns once it has taken effect, for the connections already open too. One thread at a time
  // may change a proxy.
  void Set(Mode mode);

 private:
  class Loop;
  std::unique_ptr<Loop> m_loop;
};

}  // namespace test_support
