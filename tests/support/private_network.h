#pragma once

#include <cstdint>
#include <set>

// Cuts a server off while its process runs on, as a firewall that drops packets does: what it is
// sent vanishes, what it sends never arrives, and an attempt to connect gets no answer at all.
namespace test_support {

using Ports = std::set<std::uint16_t>;

// A network of this process's own, with a loopback interface and a firewall of its own. The
// programs that the process starts later share it, and it goes with the last of them, rules and
// all. Needs root and nftables's `nft`.
class PrivateNetwork {
 public:
  // Make it before any thread starts: a thread keeps the network it began in. Throws
  // std::runtime_error where the system does not allow it, and then nothing has changed.
  PrivateNetwork();
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;

  // Silences these local ports, for the connections already open too, until `Restore`.
  void CutOff(const Ports& ports);
  void Restore(const Ports& ports);
};

// The TCP ports at which a process of this network listens.
Ports ListeningPorts(int processId);

}  // namespace test_support
