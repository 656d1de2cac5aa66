// How the manager gets a service from a server's factory.

#include <optional>

#include "idl/ImplServ.h"
#include "platform/base/trace.h"
#include "vekframework/VEKFrameworkException.h"
#include "vekframework/core/MRWLock.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/core/recovery.h"
#include "vekframework/core/session_id_mask.h"
#include "vekframework/location/bag_access.h"
#include "vekframework/location/server_calls.h"
#include "vekframework/services/ServiceMgr.h"
#include "veklibhelper/getclient.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/service_names.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "ServiceMgr";

constexpr int kFactoryRetries = 2;

// What an extended factory takes to give the same instance again; empty asks for any.
SAsciiString EncodeCookie(const SWCharString& cookie) {
  if (cookie.empty() || cookie == IManagedService::NO_ID || cookie == IManagedService::LB_ID) {
    return {};
  }
  const auto bag = NewCounted<CPropWireObject>();
  bag->SetProperty(PropId::ZQ_SERVICE_ID, cookie);
  return bag->MakeURLA();
}

std::optional<SWCharString> DecodeCookie(const SAsciiString& text) {
  const auto bag = NewCounted<CPropWireObject>();
  bag->Set(text);
  return FindText(*bag, PropId::ZQ_SERVICE_ID);
}

}  // namespace

// One run of `getUnmanagedService`.
class ServiceMgr::FactoryRequest {
 public:
  FactoryRequest(ServiceMgr& manager, const Text& svc, SpecPtr& spec, const Text& uri)
      : m_manager(manager),
        m_svc(svc),
        m_spec(spec),
        m_uri(uri),
        m_session(spec->getKind() == ServerKinds::DXN ? uri : Text()),
        m_silencesBefore(ServiceMgr::SilenceCount()) {}

  CORBA_Object_var Run() {
    const auto firstFactory = [&] {
      const Text ior = m_manager.getQUVAFactoryIOR(m_spec, m_uri);
      ThrowIfFoundSilentMeanwhile();
      return m_manager.FactoryAt(ior);
    };
    if (Attempt([&] { Ask(firstFactory()); })) return m_service;

    const Text firstReason = m_reason;
    for (int retry = 0; retry < kFactoryRetries && !RecoveryDeadline::HasPassed(); ++retry) {
      const ImplServ_QUVAFactory_var factory = FindFactoryAfresh();
      VEK_ASSERT(!CORBA_is_nil(factory), "quva factory shouldn't be null");
      if (Attempt([&] { Ask(factory); })) return m_service;
    }
    m_manager.invalidateServer(m_spec, m_uri);
    ThrowFactoryFailed(firstReason);
  }

 private:
  void Ask(ImplServ_QUVAFactory* factory) {
    if (factory) {
      m_service = createService(*factory, m_svc, m_session, *m_spec);
    } else {
      VEK_TRACE("getUnmanagedService(): stub is null!, svc=%1, server=%2, session=%3", m_svc,
                m_spec->getName(), MaskSessionId(m_uri));
    }
  }

  // The choice may have waited, for the cache's lock above all, while another thread found the
  // server silent: asking it would wait out the same time-out. One that was marked before the
  // request began is asked all the same, since it may be the last one left and have woken up.
  void ThrowIfFoundSilentMeanwhile() const {
    if (m_manager.hasFallenSilentSince(m_spec, m_silencesBefore)) {
      throw CORBA_NO_RESPONSE("the server was found silent while the request waited");
    }
  }

  // Its failures end the request as they are. A narrow of the fresh reference that times out
  // leaves the server out of the next choices all the same.
  ImplServ_QUVAFactory_var FindFactoryAfresh() {
    try {
      return m_manager.FindFactoryAfresh(m_spec, m_uri);
    } catch (const CORBA_SystemException& failure) {
      if (IsTimeOut(failure)) m_manager.noteSilentServer(m_spec);
      throw;
    }
  }

  // False after a failure of the transport, which a fresh reference may cure.
  bool Attempt(auto step) {
    try {
      step();
      return true;
    } catch (const ImplServ_QUVAFactory::connection_failure& refusal) {
      Note("getUnmanagedService() connection failure: svc=%1, spec=%2, uri=%3, reason:%4.",
           refusal.reason.view());
      m_manager.invalidateServer(m_spec, m_uri);
      throw VEKFrameworkException(VEKFrameworkException::NO_CENTRAL_SERVER, m_reason.c_str(),
                                  FrameworkText::kFactoryFailed, refusal, m_svc.c_str(),
                                  m_spec->getName().c_str(), m_spec->getDXN().c_str());
    } catch (const CORBA_SystemException& failure) {
      if (!IsWorthRetrying(failure)) throw;
    }
    return false;
  }

  // A fresh reference may cure what the transport did, but not a server that lets the time pass,
  // and no other failure. A silent or withdrawn factory is left out of the next choices.
  bool IsWorthRetrying(const CORBA_SystemException& failure) {
    constexpr char kTransient[] =
        "getUnmanagedService(): transient exception: svc=%1, spec=%2, uri=%3, reason:%4";
    if (IsTimeOut(failure)) {
      m_manager.noteSilentServer(m_spec);
      if (!dynamic_cast<const CORBA_TRANSIENT*>(&failure)) return false;
      // A connection that timed out ends as the transport's failures do once their retries are
      // spent; only the retries are spared.
      Note(kTransient, ToSWCharString(failure.reason()));
      ThrowFactoryFailed(m_reason);
    }
    if (dynamic_cast<const CORBA_OBJECT_NOT_EXIST*>(&failure)) {
      m_manager.invalidateServer(m_spec, m_uri);
      return false;
    }
    const char* format = nullptr;
    if (dynamic_cast<const CORBA_TRANSIENT*>(&failure)) {
      format = kTransient;
    } else if (dynamic_cast<const CORBA_COMM_FAILURE*>(&failure)) {
      format = "getUnmanagedService(): comm_failure exception: svc=%1, spec=%2, uri=%3, reason:%4";
    }
    if (!format) return false;
    // A process at its limits cannot connect anywhere, and then no server is to blame.
    ThrowIfNoDescriptor(m_spec->getName().c_str());
    Note(format, ToSWCharString(failure.reason()));
    return true;
  }

  [[noreturn]] void ThrowFactoryFailed(const Text& reason) const {
    throw VEKFrameworkException(VEKFrameworkException::NO_CENTRAL_SERVER, reason.c_str(),
                                FrameworkText::kFactoryFailed, m_svc.c_str(),
                                m_spec->getName().c_str(), m_spec->getDXN().c_str());
  }

  void Note(const char* format, const Text& reason) {
    m_reason = reason;
    VEK_TRACE(format, m_svc, m_spec->toString(), MaskSessionId(m_uri), reason);
  }

  ServiceMgr& m_manager;
  const Text m_svc;
  SpecPtr& m_spec;
  const Text m_uri;
  const Text m_session;  // Only a central server is told whose service it is.
  const std::uint64_t m_silencesBefore;
  CORBA_Object_var m_service;
  Text m_reason;  // Of the latest failure.
};

CORBA_Object_var ServiceMgr::getUnmanagedService(const Text& svc, SpecPtr& spec, const Text& uri) {
  FactoryRequest request(*this, svc, spec, uri);
  VEK_TRACE("getUnmanagedService:: svc = %1, server = %2, uri = %3", svc, spec->getName(),
            MaskSessionId(uri));
  spec->setServiceName(svc);
  return request.Run();
}

ImplServ_QUVAFactory_var ServiceMgr::getQUVAFactory(const Text& uri, SpecPtr& spec) {
  return FactoryAt(getQUVAFactoryIOR(spec, uri));
}

ImplServ_QUVAFactory_var ServiceMgr::FactoryAt(const Text& ior, std::uint32_t timeout) {
  if (ior.empty()) return {};

  CORBA_Object_var object = ObjectOf(*m_broker.orb, ior);
  if (timeout != 0) object = SetTimeoutOnRemoteObject(object, m_broker.orb, timeout);
  return AwayFromLocks([&]() -> ImplServ_QUVAFactory_var {
    if (auto* const extended = ImplServ_QUVAFactoryEx::_narrow(object)) return extended;
    return ImplServ_QUVAFactory::_narrow(object);
  });
}

// The server may have started anew, and then has another reference.
ImplServ_QUVAFactory_var ServiceMgr::FindFactoryAfresh(SpecPtr& spec, const Text& uri) {
  SpecPtr copy = NewCounted<ServerSpec>(*spec);
  MRWLockHelper guard(this);
  if (!guard.lockModify()) ThrowReadSideHeld(u"server cache", spec->getName().c_str());
  if (spec->getKind() != ServerKinds::DXN) {
    invalidateServer(spec, uri);
    // Only to reload the cache. The choice of another server is left to the caller's session.
    selectServer(copy, uri);
  } else if (spec->getCluster() == DXNServerHandler::kBootstrapCluster) {
    m_controller->buildBootstrapDXNInfo(copy->getDXN());
  } else {
    try {
      m_controller->buildDXNServerInfo(copy, uri);
    } catch (const VEKFrameworkException&) {
      // It is gone. Sessions would stay with it for as long as the cache called it valid.
      invalidateServer(spec, uri);
      throw;
    }
  }
  return getQUVAFactory(uri, spec);
}

CORBA_Object_var ServiceMgr::createService(ImplServ_QUVAFactory& factory, const Text& svc,
                                           const Text& session, ServerSpec& spec) {
  auto* const extended = dynamic_cast<ImplServ_QUVAFactoryEx*>(&factory);
  if (!extended) {
    return AwayFromLocks([&] { return factory.newService(svc.c_str(), session.c_str()); });
  }

  CORBA_String_var reply;
  const SAsciiString cookie = EncodeCookie(spec.getCookie());
  CORBA_Object_var service = AwayFromLocks([&] {
    return extended->newServiceEx(svc.c_str(), session.c_str(), cookie.c_str(), reply.out());
  });
  if (const auto cookie = DecodeCookie(reply.view())) spec.setCookie(*cookie);
  return service;
}

}  // namespace Veklibhelper500
