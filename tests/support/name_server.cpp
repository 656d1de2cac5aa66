#include "support/name_server.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {
namespace {

std::string ReadFile(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

}  // namespace

NameServer::NameServer(State initial) {
  if (initial == State::kUp) Start();
}

void NameServer::Start() {
  const std::string port = std::to_string(m_port.Port());
  const std::string log = m_data.PathOf("log");
  std::filesystem::remove(log);
  const std::vector<std::string> arguments = {
      "-start",   port,          "-ignoreport",   "-always", "-nohostname",
      "-datadir", m_data.Path(), "-ORBtraceFile", log};

  // As an option, the end point would draw a notice on standard error.
  m_process.emplace("omniNames", arguments,
                    ChildProcess::Environment{{"ORBendPoint", "giop:tcp:127.0.0.1:" + port}});

  // Its port opens earlier, before there is a root context behind it.
  const auto isReady = [&] { return ReadFile(log).find("Checkpointing completed") != log.npos; };
  if (!WaitUntil([&] { return isReady() || !m_process->IsRunning(); }) || !isReady()) {
    throw std::runtime_error("omniNames did not start: " + ReadFile(log));
  }
}

Nimbra500::SWCharString NameServer::Uri() const {
  return Nimbra500::CZQSocket::appendPort("127.0.0.1", m_port.Port());
}

}  // namespace test_support
