// What a server hosts and what it can administer, learnt once for each server's name.

#include "idl/ImplServ.h"
#include "idl/VEKa.h"
#include "platform/base/trace.h"
#include "vekframework/AbstractNewServerHandler.h"
#include "vekframework/VEKFrameworkException.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/services/ServiceMgr.h"
#include "veklibhelper/getclient.h"
#include "veklibhelper/service_names.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "ServiceMgr";

using Names = ZQSet<SWCharString>;

Names ToSet(const OBSeqVar<VEK_SeqNames>& list) {
  Names names;
  if (!list) return names;
  for (const CORBA_WString_var& name : *list) names.insert(name.view());
  return names;
}

Names EntryOf(const ZQMap<SWCharString, Names>& map, const ServerSpec& spec) {
  const auto found = map.find(spec.getName());
  return found == map.end() ? Names() : found->second;
}

bool NamesCentralServer(const ServerSpec& spec) {
  return spec.getKind() == ServerKinds::DXN ||
         (spec.getKind() == ServerKinds::UNSPECIFIED && spec.getName().contains(u".glt"));
}

// The library asks these on its own, for a list: each question is bounded as the handlers' requests
// to factories are, and a server that hangs does not keep the caller for a whole call time-out.
constexpr std::uint32_t kListTimeoutMs = AbstractNewServerHandler::INITIAL_TIMEOUT_IN_MILLISECONDS;

// Nothing if the factory gives no administrator.
std::optional<Names> AskAdministrator(CORBA_ORB& orb, ImplServ_QUVAFactory& factory,
                                      const ServerSpec& spec, const SWCharString& uri) {
  const char16_t* const svc = NativeChar_Services::VEKa_IVEKAdministrator;
  try {
    const CORBA_Object_var object =
        factory.newService(svc, NamesCentralServer(spec) ? uri.c_str() : u"");
    if (!VEK_ASSERT(object, "admin service object is null")) return std::nullopt;

    const OBObjVar<VEK_VEKa_VEKAdministrator> administrator = VEK_VEKa_VEKAdministrator::_narrow(
        SetTimeoutOnRemoteObject(object, OBShare(&orb), kListTimeoutMs));
    if (!VEK_ASSERT(administrator, "failed to narrow admin object")) return std::nullopt;
    return ToSet(administrator->getServices());
  } catch (const ImplServ_QUVAFactory::connection_failure& refusal) {
    throw VEKFrameworkException(VEKFrameworkException::NO_CENTRAL_SERVER, refusal.reason,
                                FrameworkText::kFactoryFailed, refusal, svc, spec.getName().c_str(),
                                spec.getDXN().c_str());
  } catch (const VEK_vek_abuse& refusal) {
    throw VEKFrameworkException(VEKFrameworkException::SERVER_EXCEPTION, refusal.details,
                                FrameworkText::kServerException, refusal, spec.getName().c_str());
  }
}

}  // namespace

void ServiceMgr::getAdminServices(SpecPtr& spec, const Text& uri, bool adminOnly, Names& services) {
  if (!adminOnly) refreshHostedServices(spec, uri);
  refreshAdminServices(spec, uri);

  MRWLockHelper guard(this);
  guard.lock();
  if (!adminOnly && m_hostedServices.contains(spec->getName())) {
    services = EntryOf(m_hostedServices, *spec);
  }
  Names admin = EntryOf(m_adminServices, *spec);
  VEK_ASSERT(!admin.empty(), ReportedAs("admin.GetCount()!= 0"),
             "Server should have at least one admin service");
  services.merge(admin);
}

bool ServiceMgr::HasEntry(const ServicesByServer& map, const ServerSpec& spec) {
  MRWLockHelper guard(this);
  guard.lock();
  return map.contains(spec.getName());
}

ImplServ_QUVAFactory_var ServiceMgr::RequireFactory(SpecPtr& spec, const Text& uri) {
  if (ImplServ_QUVAFactory_var factory = FactoryAt(getQUVAFactoryIOR(spec, uri), kListTimeoutMs)) {
    return factory;
  }
  // The text's first place is for a reason, as when the factory refuses.
  constexpr char16_t kReason[] = u"The server has no factory";
  throw VEKFrameworkException(VEKFrameworkException::SERVICE_FAILURE, kReason,
                              FrameworkText::kServiceListFailed, kReason, spec->getName().c_str(),
                              spec->getDXN().c_str());
}

void ServiceMgr::refreshHostedServices(SpecPtr& spec, const Text& uri) {
  if (HasEntry(m_hostedServices, *spec)) return;

  const ImplServ_QUVAFactory_var factory = RequireFactory(spec, uri);
  Names hosted;
  try {
    hosted = ToSet(AwayFromLocks([&] { return factory->getServices(); }));
  } catch (const ImplServ_QUVAFactory::connection_failure& refusal) {
    throw VEKFrameworkException(VEKFrameworkException::SERVICE_FAILURE, refusal.reason,
                                FrameworkText::kServiceListFailed, refusal, spec->getName().c_str(),
                                spec->getDXN().c_str());
  }

  MRWLockHelper guard(this);
  if (!guard.lockModify()) ThrowReadSideHeld(u"server cache", spec->getName().c_str());
  m_hostedServices[spec->getName()] = std::move(hosted);
}

bool ServiceMgr::isServiceHosted(const Text& svc, SpecPtr& spec, const Text& uri) {
  refreshHostedServices(spec, uri);
  MRWLockHelper guard(this);
  guard.lock();
  return EntryOf(m_hostedServices, *spec).contains(svc);
}

void ServiceMgr::refreshAdminServices(SpecPtr& spec, const Text& uri) {
  if (HasEntry(m_adminServices, *spec)) return;

  const ImplServ_QUVAFactory_var factory = RequireFactory(spec, uri);
  if (!isServiceHosted(NativeChar_Services::VEKa_IVEKAdministrator, spec, uri)) return;

  // Each ask makes an administrator at the server, so the callers that come together ask once
  // between them, with no lock held. One that came just after may find the entry made.
  const bool isAnswered = m_adminAsks.Run(spec->getName(), [&] {
    if (HasEntry(m_adminServices, *spec)) return;
    std::optional<Names> names =
        AwayFromLocks([&] { return AskAdministrator(*m_broker.orb, *factory, *spec, uri); });
    MRWLockHelper guard(this);
    if (!guard.lockModify()) ThrowReadSideHeld(u"server cache", spec->getName().c_str());
    if (names) m_adminServices[spec->getName()] = std::move(*names);
  });
  // As its own ask would have ended.
  if (!isAnswered) throw CORBA_NO_RESPONSE("the time-out passed while another caller asked");
}

}  // namespace Veklibhelper500
