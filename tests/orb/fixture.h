/*
 * Shared ground of the broker tests: argument lists, the addresses in a reference, and two ways to
 * get a running broker. Host sets one up in this process, stage by stage, and Peer starts another
 * process and talks to it line by line. A Peer's first line of output is its reference; after that
 * each script sent to it gives one line back.
 */
#pragma once

#include <gmock/gmock.h>

#include <list>
#include <string>
#include <vector>

#include "broker/helpers.h"
#include "platform/base/command_line.h"
#include "support/captured_log.h"
#include "support/child_process.h"
#include "veklibhelper/oci_config.h"
#include "veklibhelper/parseior.h"

using namespace Nimbra500;
using namespace Veklibhelper500;

using Arguments = std::vector<std::string>;
using Addresses = std::list<CZQSocket::Address>;

// The left list is a copy that grows and is returned, so the right-hand options come last.
inline Arguments operator+(Arguments left, const Arguments& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

inline CParamLineArgs Parse(const Arguments& arguments) {
  // Stands where main's argv has the program's name, so that the first option is not taken for it.
  std::vector<const char*> argv{"test"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return {static_cast<int>(argv.size()), argv.data()};
}

inline Addresses AddressesIn(const std::string& reference) {
  Addresses addresses;
  ParseIOR(reference.c_str(), addresses);
  return addresses;
}

// The value of a broker property, or "unset".
inline std::string Property(const std::string& name) {
  return OBProperties::instance()->getProperty(name).value_or("unset");
}

// This process, taken through the three stages.
struct Host {
  explicit Host(const Arguments& arguments = {}) {
    const CParamLineArgs args = Parse(arguments);
    OCI_Config::Initialize_BeforeORBInit(args, OCI_Config::ServerType_Both);
    // The order matters: each stage prepares what the next object reads when it is created, and
    // the last stage needs both.
    orb = CORBA_ORB_init();
    OCI_Config::Initialize_BeforeBOAInit(args);
    boa = orb->BOA_init();
    OCI_Config::Initialize_AfterORBBOAInit(args, orb, boa, /*fipsOnRequest=*/false);
  }

  // Declared first, so that the BOA is released before the ORB.
  CORBA_ORB_var orb;
  CORBA_BOA_var boa;
};

// Another process; see orb_peer.cpp. An empty `host` has it listen on every address.
struct Peer {
  explicit Peer(const Arguments& options = {}, const std::string& host = "127.0.0.1",
                const test_support::ChildProcess::Environment& environment = {})
      : process(test_support::BuiltProgram("orb_peer"), Arguments{"ooc.boa.host=" + host} + options,
                environment) {}

  // A clean exit, so that the sanitizers get to report.
  ~Peer() {
    // The end of its input ends the peer's loop; without it the wait would not return.
    process.CloseInput();
    EXPECT_EQ(process.Wait(), 0);
  }

  // The blank ends the word, and what follows is the script that the named peer runs.
  std::string Via() const { return "via=" + reference + " "; }
  // Asks this peer to act as client: it gets "via=REFERENCE hello", calls the server with "hello"
  // and prints the answer.
  std::string Calls(const Peer& server, const std::string& script = "hello") {
    return process.Ask(server.Via() + script).value();
  }
  std::uint16_t Port() const { return AddressesIn(reference).front().port; }

  test_support::ChildProcess process;
  // Read during construction, so it has to stay below the process that it reads from.
  const std::string reference = process.ReadLine().value();
};
