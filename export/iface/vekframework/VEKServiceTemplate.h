#pragma once

#include <concepts>
#include <cstdint>

#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "vekframework/ManagedService.h"
#include "vekframework/ServerSpec.h"

namespace Veklibhelper500 {

// `getManagedService` of the process's manager. Throws NULL_SERVICE while there is none.
VEK_API ManagedServicePtr GetServiceForProxy(const Nimbra500::SWCharString& id,
                                             const Nimbra500::SWCharString& svc, ServerSpecPtr spec,
                                             const Nimbra500::SWCharString& uri,
                                             const Nimbra500::SWCharString& token,
                                             const IManagedService::IHelperFactory& helperFactory);

// A fail-over proxy that obtains its own managed service. A derived class says which, and binds:
//
//   class Store : public VEKServiceTemplate<StoreProxy, StoreHelper, StoreHelperFactory> {
//    public:
//     Store(const Text& dxn, const Text& uri, const Text& token)
//         : VEKServiceTemplate({}, dxn, {}, uri, token) { Bind(); }
//     Text ServiceName() const override { return u"InfoStore"; }
//     Text ServerKind() const override { return ServerKinds::DXN; }
//   };
//
// Make it with `MakeRef`. References that the broker takes go to that same count. Like any proxy,
// it may be shared by several threads.
template <class Proxy, std::derived_from<IManagedService::IStubHelper> Helper, class HelperFactory>
class VEKServiceTemplate : public Nimbra500::CRefCount, public Proxy {
 public:
  using Text = Nimbra500::SWCharString;

  VEKServiceTemplate(const Text& name, const Text& dxn, const Text& cluster, const Text& uri,
                     const Text& token)
      : m_name(name), m_dxn(dxn), m_cluster(cluster), m_uri(uri), m_token(token) {
    this->_OB_shareCount(*this);
  }

  virtual Text ServiceName() const { return {}; }
  virtual Text ServerKind() const { return {}; }

  // For the host's own use.
  virtual bool IsFlagged() const { return false; }

  virtual bool AllowsReplacement() const { return true; }

  virtual ServerSpecPtr MakeSpec() const {
    return Nimbra500::MakeRef<ServerSpec>(m_name, ServerKind(), m_dxn, m_cluster, Text(),
                                          AllowsReplacement(), true);
  }

  virtual Text ServiceId() const { return IManagedService::NO_ID; }

  // For an override of `MakeSpec`.
  virtual std::int32_t ServerPreference() const { return ServerSpec::SERVER_PREFERRED; }

  // The central server that the service is bound to, which need not be the one asked for.
  Text BoundDXN() const { return this->m_managedSvc ? this->m_managedSvc->getDXN() : m_dxn; }

 protected:
  // Call it once, in the most derived constructor: any earlier one would miss the overrides. The
  // manager's exceptions pass.
  void Bind() {
    static constexpr char kTraceSource[] = "VEKServiceTemplate";
    this->m_managedSvc =
        GetServiceForProxy(ServiceId(), ServiceName(), MakeSpec(), m_uri, m_token, HelperFactory());
    VEK_ASSERT(this->m_managedSvc, Nimbra500::ReportedAs("this->m_managedSvc != NULL"),
               "The managed service pointer should not be null");
  }

  const Text m_name;
  const Text m_dxn;
  const Text m_cluster;
  const Text m_uri;
  const Text m_token;
};

}  // namespace Veklibhelper500
