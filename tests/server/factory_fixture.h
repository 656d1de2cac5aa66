#pragma once

#include <gmock/gmock.h>

#include <atomic>
#include <functional>

#include "name_client.h"
#include "platform/base/server.h"
#include "support/captured_log.h"
#include "support/loopback.h"
#include "veklibhelper/getior.h"
#include "veklibhelper/quvafactory.h"

// A factory of the kind "job" in the context "site". With a name server it is bound.
struct FactorySettings {
  Nimbra500::SWCharString name = u"alpha";
  Nimbra500::SWCharString nameServer = {};
  Nimbra500::SWCharString port = {};
  Nimbra500::SWCharString ipv4 = {};
  Nimbra500::SWCharString ipv6 = {};
};

// Counts the requests to stop. It is this process's server while it lives.
class HostingServer {
 public:
  explicit HostingServer(Nimbra500::WideText commandLine = {})
      : m_server(Nimbra500::MakeRef<Counting>(Nimbra500::CParamLineArgs(commandLine))) {
    Nimbra500::ZQServerController::setServer(m_server);
  }
  ~HostingServer() { Nimbra500::ZQServerController::setServer(nullptr); }

  // What a request to stop does besides. Set it before any comes.
  void OnStop(std::function<void()> action) const { m_server->action = std::move(action); }

  int Stops() const { return m_server->stops; }

  // Whether only the controller and this object refer to it.
  bool IsIdle() const { return m_server->GetRefCount() == 2; }

 private:
  struct Counting : Nimbra500::ZQServer {
    using ZQServer::ZQServer;
    void stop() override {
      if (action) action();
      ++stops;
    }

    std::function<void()> action;
    std::atomic<int> stops = 0;
  };

  const Nimbra500::CSmartRefCountPtr<Counting> m_server;
};

class FactoryTest : public testing::Test {
 protected:
  using Factory = Veklibhelper500::QUVASimpleFactory;
  using FactoryException = Veklibhelper500::QUVASimpleFactoryException;
  using Kind = CapturedLog::Kind;

  OBObjVar<Factory> Make(const FactorySettings& settings = {}) const {
    return new Factory(m_orb, settings.name, u"job", settings.nameServer, u"site", settings.ipv4,
                       settings.ipv6, settings.port, {}, {}, !settings.nameServer.empty());
  }

  OBObjVar<Factory> Start(const FactorySettings& settings) const {
    OBObjVar<Factory> factory = Make(settings);
    factory->startServer();
    return factory;
  }

  // What `startServer` throws; ERR_Unknown if it succeeds.
  static FactoryException StartFailure(Factory* factory) {
    try {
      factory->startServer();
      return {FactoryException::ERR_Unknown, {}, {}};
    } catch (const FactoryException& exception) {
      return exception;
    }
  }

  Nimbra500::SWCharString PortText() const { return Nimbra500::SWCharString() << m_port.Port(); }

  // The object that the request port hands out; nil if it refuses connections.
  CORBA_Object_var Fetch(const char* host = "127.0.0.1") const {
    char ior[4096];
    std::uint32_t length = sizeof ior;
    const auto result = GetIOR(host, m_port.Port(), "job", ior, &length, nullptr, nullptr);
    if (result == Veklibhelper500::kGetIorOk) return m_orb->string_to_object(ior);
    EXPECT_EQ(result, Veklibhelper500::kGetIorRefused);
    return nullptr;
  }

  CapturedLog m_log;
  const CORBA_ORB_var m_orb = CORBA_ORB_init();
  const test_support::ReservedPort m_port;
};
