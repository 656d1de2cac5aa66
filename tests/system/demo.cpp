// The library's main job, on the loopback address: the example client calls while its servers die.
//
//   demo [--ssl] [folder of the example programs]
//
// Ends with status 1 if a call was lost.

#include <signal.h>

#include <iostream>
#include <map>
#include <stdexcept>

#include "support/certificates.h"
#include "support/cluster/cluster.h"
#include "support/name_server.h"
#include "support/temp_registry.h"

using namespace test_support;

namespace {

using Arguments = std::vector<std::string>;

volatile sig_atomic_t g_interrupted = 0;

std::string Narrow(const Nimbra500::SWCharString& text) {
  return std::string(Nimbra500::ToSAnsiString(text).view());
}

// The transport options of each party: none, or TLS with a certificate for each.
class Transports {
 public:
  explicit Transports(bool ssl) : m_ssl(ssl) {
    if (!ssl) return;
    for (const char* party : {"central", "application", "client"}) m_certificates.Add(party);
  }

  Arguments Central() const { return Options("ssl", "central", "client"); }

  // The name service has no TLS, so those who call it need "mixed". They listen for TLS alone.
  Arguments Application() const { return Options("mixed", "application", "client"); }

  std::string ClientCommandLine() const {
    if (!m_ssl) return {};
    std::string line;
    for (const std::string& word :
         m_certificates.Options("ssl", "client", {"central", "application"})) {
      line += word.starts_with('-') ? word + " " : '"' + word + "\" ";
    }
    return line;
  }

 private:
  Arguments Options(const char* protocol, const char* party, const char* trusted) const {
    return m_ssl ? m_certificates.Options(protocol, party, {trusted}) : Arguments();
  }

  const bool m_ssl;
  const CertificateFolder m_certificates;
};

class ApplicationServer {
 public:
  ApplicationServer(const std::string& program, const std::string& name, Arguments arguments,
                    const NameServer& names, Cluster& cluster) {
    arguments.insert(arguments.end(), {"-name", name, "-port", std::to_string(m_port.Port()),
                                       "-nameserver", Narrow(names.Uri())});
    m_process.emplace(program, arguments);
    if (m_process->ReadLine() != "serving") throw std::runtime_error(name + " did not start");
    cluster.ListByPort(name, "pageserver", m_port.Port());
  }

  void Kill() { m_process.reset(); }

 private:
  const ReservedPort m_port;
  std::optional<ChildProcess> m_process;
};

struct Answers {
  std::string central;
  std::string application;
};

// Shows the client's report of its next call, and gives the name of the server that answered.
std::string NextAnswer(ChildProcess& client, const char* service) {
  const std::string report = client.ReadLine().value_or("the client has gone");
  if (g_interrupted) throw std::runtime_error("interrupted");
  std::cout << "  " << service << report << std::endl;
  const std::size_t nameEnd = report.find(" answered");
  if (nameEnd == report.npos) throw std::runtime_error("a call was lost");
  return report.substr(0, nameEnd);
}

Answers CallBoth(ChildProcess& client) {
  client.WriteLine("call");
  return {NextAnswer(client, "central service:      "),
          NextAnswer(client, "application service:  ")};
}

void Run(bool ssl, const std::string& programs) {
  const TempRegistry registry;
  const Transports transports(ssl);
  const NameServer names;
  Cluster cluster({.arguments = transports.Central()});
  Server& first = cluster.AddCentralServer();
  Server& second = cluster.AddCentralServer();
  std::map<std::string, ApplicationServer> applications;
  for (const char* name : {"page1", "page2"}) {
    applications.try_emplace(name, programs + "/example_server", name, transports.Application(),
                             names, cluster);
  }
  std::cout << "Started a name service, the central servers " << first.Name() << " and "
            << second.Name() << ",\nand the application servers page1 and page2. Calls go over "
            << (ssl ? "TLS" : "plain IIOP") << ".\n\nThe client logs on and calls." << std::endl;

  ChildProcess client(programs + "/example_client", {"-central", first.Name()},
                      {{"TXR_CMDLINE", transports.ClientCommandLine()}});
  const Logon logon = first.LogOn();
  client.WriteLine(Narrow(logon.uri));
  client.WriteLine(Narrow(logon.token));
  const Answers answers = CallBoth(client);

  std::cout << "The application server " << answers.application << " is killed." << std::endl;
  applications.at(answers.application).Kill();
  CallBoth(client);

  std::cout << "The central server " << answers.central << " is killed." << std::endl;
  (answers.central == first.Name() ? first : second).Kill();
  CallBoth(client);

  client.CloseInput();
  if (client.Wait() != 0) throw std::runtime_error("the client did not end cleanly");
  std::cout << "\nNo call was lost." << std::endl;
}

}  // namespace

int main(int argc, char** argv) try {
  // The run is left by an exception, so that every process and file goes with its owner.
  for (const int number : {SIGINT, SIGTERM}) signal(number, [](int) { g_interrupted = 1; });

  Arguments arguments(argv + 1, argv + argc);
  const bool ssl = std::erase(arguments, "--ssl") != 0;
  Run(ssl, arguments.empty() ? BuiltProgram(".") : arguments.front());
} catch (const std::exception& failure) {
  std::cerr << "demo: " << (g_interrupted ? "interrupted" : failure.what()) << std::endl;
  return 1;
}
