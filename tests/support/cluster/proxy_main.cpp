// The fault proxies of one server of a test cluster, in a process of their own, so that the
// threads, descriptors and memory of the test's process stay the library's; see cluster.h, which
// starts it. Its arguments are the ports to pass on to, on 127.0.0.1. It prints the proxies' ports
// on one line, and then answers each command on its input with a line, until that ends:
//
//   mode <a FaultProxy::Mode, as a number>      for all of them: "ok"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "support/cluster/lines.h"
#include "support/fault_proxy.h"

using namespace test_support;

int main(int argc, char** argv) {
  std::vector<std::unique_ptr<FaultProxy>> proxies;
  Words ports;
  for (int i = 1; i < argc; ++i) {
    const auto target = static_cast<std::uint16_t>(std::stoul(argv[i]));
    ports.push_back(
        std::to_string(proxies.emplace_back(std::make_unique<FaultProxy>(target))->Port()));
  }
  std::cout << JoinWords(ports) << std::endl;

  for (std::string line; std::getline(std::cin, line);) {
    const Words command = SplitWords(line);
    if (command.size() != 2 || command[0] != "mode") {
      std::cout << "unknown command" << std::endl;
      continue;
    }
    for (const auto& proxy : proxies)
      proxy->Set(static_cast<FaultProxy::Mode>(std::stoi(command[1])));
    std::cout << "ok" << std::endl;
  }
}
