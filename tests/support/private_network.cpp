/*
 * Moves the process into a network namespace of its own and loads an nftables table that drops TCP
 * packets by port. CutOff and Restore only add ports to that table's set or take them out, so the
 * rules themselves stay as the constructor loaded them. ListeningPorts finds a server's ports by
 * matching its socket descriptors with the kernel's TCP tables.
 */
#include "support/private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/child_process.h"

namespace test_support {
namespace {

// Loopback traffic in both directions passes the input hook, so one chain is enough: `dport`
// catches what is sent to a port and `sport` what comes from it.
constexpr char kRules[] = R"(
table inet cut_off {
  set ports { type inet_service; }
  chain input {
    type filter hook input priority 0;
    tcp dport @ports drop
    tcp sport @ports drop
  }
}
)";

// Closes it on every path.
struct Descriptor {
  explicit Descriptor(int value) : value(value) {}
  ~Descriptor() {
    if (value >= 0) close(value);
  }
  int value;
};

void Require(bool succeeded, const char* what) {
  if (!succeeded) throw std::system_error(errno, std::generic_category(), what);
}

void BringLoopbackUp() {
  const Descriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  Require(socket.value >= 0, "a socket to set the loopback up");
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  // The flags are read first so that IFF_UP is added to those already set.
  Require(ioctl(socket.value, SIOCGIFFLAGS, &request) == 0, "the loopback's flags");
  request.ifr_flags |= IFF_UP;
  Require(ioctl(socket.value, SIOCSIFFLAGS, &request) == 0, "setting the loopback up");
}

void RunFirewall(const std::string& script) {
  ChildProcess nft("nft", {"-f", "-"});
  nft.WriteLine(script);
  // With "-f -" nft reads its script from standard input, and needs the end of it before it can
  // finish.
  nft.CloseInput();
  if (nft.Wait() != 0) throw std::runtime_error("nft refused: " + script);
}

std::string ElementsOf(const Ports& ports) {
  std::string elements;
  for (const std::uint16_t port : ports) {
    elements += (elements.empty() ? "" : ", ") + std::to_string(port);
  }
  return "{ " + elements + " }";
}

// The inodes of the sockets that the process holds, as its descriptors name them.
std::set<std::string> SocketInodes(int processId) {
  std::set<std::string> inodes;
  const std::string folder = "/proc/" + std::to_string(processId) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::error_code ignored;
    const std::string target = std::filesystem::read_symlink(entry, ignored);
    // Cuts the number out of the link: "socket:[12345]" has 14 characters, so 5 are taken from
    // position 8. A descriptor closed meanwhile gives an empty target and is passed over.
    if (target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
  }
  return inodes;
}

}  // namespace

PrivateNetwork::PrivateNetwork() {
  // Opened before `unshare`, because afterwards this path names the new network and there would be
  // no way back.
  const Descriptor original(open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC));
  Require(original.value >= 0, "this process's network");
  Require(unshare(CLONE_NEWNET) == 0, "a network of this process's own");
  try {
    BringLoopbackUp();
    RunFirewall(kRules);
  } catch (...) {
    // Puts the calling thread back in its first network, so a failed set-up leaves it where it
    // was.
    setns(original.value, CLONE_NEWNET);
    throw;
  }
}

void PrivateNetwork::CutOff(const Ports& ports) {
  RunFirewall("add element inet cut_off ports " + ElementsOf(ports));
}

void PrivateNetwork::Restore(const Ports& ports) {
  RunFirewall("delete element inet cut_off ports " + ElementsOf(ports));
}

Ports ListeningPorts(int processId) {
  constexpr char kListening[] = "0A";
  const std::set<std::string> inodes = SocketInodes(processId);
  Ports ports;
  for (const char* table : {"tcp", "tcp6"}) {
    std::ifstream lines("/proc/" + std::to_string(processId) + "/net/" + table);
    std::string line;
    std::getline(lines, line);  // The heading.
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, user, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> user >>
          timeout >> inode;
      // The table lists the sockets of the whole network, so the inode picks out those this
      // process holds.
      if (state == kListening && inodes.contains(inode)) {
        // The port follows the colon in hexadecimal: "0100007F:1F90" gives 8080.
        ports.insert(
            static_cast<std::uint16_t>(std::stoul(local.substr(local.find(':') + 1), nullptr, 16)));
      }
    }
  }
  return ports;
}

}  // namespace test_support
