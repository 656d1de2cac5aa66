#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/registry.h"
#include "support/captured_log.h"
#include "support/child_process.h"
#include "support/loopback.h"
#include "support/name_server.h"
#include "veklibhelper/quvafactorymgr.h"
#include "veklibhelper/server/port_listener.h"

// Notes each question as "+name" or "-name", and leaves the answer to `decide`.
class Recorder : public Veklibhelper500::QUVASimpleFactoryMgrListener {
 public:
  bool notify(const char16_t* name, ImplServ_QUVAFactory* factory, bool down) override {
    EXPECT_TRUE(factory);
    {
      const std::lock_guard lock(m_mutex);
      m_questions.push_back((down ? "-" : "+") + std::string(Nimbra500::ToSAnsiString(name)));
    }
    return decide();
  }

  // The questions since the last call.
  std::vector<std::string> Take() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_questions, {});
  }

  std::function<bool()> decide = [] { return true; };

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_questions;
};

// A manager with its protected side open.
class Manager : public Veklibhelper500::QUVASimpleFactoryMgr {
 public:
  using QUVASimpleFactoryMgr::m_index;
  using QUVASimpleFactoryMgr::QUVASimpleFactoryMgr;
  using QUVASimpleFactoryMgr::ResolveNS;
  using QUVASimpleFactoryMgr::ServDesc;

  std::vector<std::string> Known() const {
    Nimbra500::ZQArray<Nimbra500::SWCharString> keys;
    m_index.GetServers(keys);
    std::vector<std::string> names;
    for (const auto& key : keys) names.emplace_back(Nimbra500::ToSAnsiString(key));
    return names;
  }
};

// A process with a factory of the kind "job", on an IOR port and in the context "site".
struct JobServer {
  explicit JobServer(const std::string& name, const Nimbra500::SWCharString& nameServer = {})
      : process(test_support::BuiltProgram("factory_server"),
                {"-name", name, "-port", std::to_string(port.Port()), "-nameserver",
                 nameServer.empty() ? "127.0.0.1:" + std::to_string(noNameServer.Port())
                                    : Nimbra500::ToSAnsiString(nameServer).c_str()}) {
    EXPECT_EQ(process.ReadLine(), "started");
  }

  Manager::HostPort Address() const { return {u"127.0.0.1", port.Port()}; }

  Manager::Factory Factory(CORBA_ORB* orb) const {
    Manager::Factory factory;
    if (!Manager::ResolveSocket(Address(), u"job", orb, factory)) throw std::runtime_error("gone");
    return factory;
  }

  const test_support::ReservedPort port, noNameServer;
  test_support::ChildProcess process;
};

// An IOR port of the kind "job" that hands out any text for a reference.
class ScriptedPort {
 public:
  explicit ScriptedPort(const Nimbra500::SWCharString& reference)
      : m_listener(Nimbra500::MakeRef<Veklibhelper500::QUVAPortListener>(
            u"scripted", reference, u"", Nimbra500::CZQSocket::kIPv4, m_port.Port(), u"job")) {
    EXPECT_TRUE(m_listener->bindAndListen());
    m_listener->start();
  }
  ~ScriptedPort() { m_listener->StopAndClose(); }

  Manager::HostPort Address() const { return {u"127.0.0.1", m_port.Port()}; }

 private:
  const test_support::ReservedPort m_port;
  const Nimbra500::CSmartRefCountPtr<Veklibhelper500::QUVAPortListener> m_listener;
};

class DiscoveryTest : public testing::Test {
 protected:
  using Kind = CapturedLog::Kind;

  Manager MakeManager(const Nimbra500::SWCharString& nameServer = {},
                      const Nimbra500::SWCharString& context = u"Site") const {
    return {m_orb, u"job", nameServer, context, u"jobs"};
  }

  static void SetOption(Nimbra500::WideText name, Nimbra500::WideText value) {
    ASSERT_TRUE(Nimbra500::OptionsRegistry().WriteValue(name, value));
  }

  Nimbra500::SWCharString TextOf(CORBA_Object* object) const {
    return Nimbra500::ToSWCharString(CORBA_String_var(m_orb->object_to_string(object)).in());
  }

  CapturedLog m_log;
  const CORBA_ORB_var m_orb = CORBA_ORB_init();
  const Nimbra500::CSmartRefCountPtr<Recorder> m_listener = Nimbra500::MakeRef<Recorder>();
};
