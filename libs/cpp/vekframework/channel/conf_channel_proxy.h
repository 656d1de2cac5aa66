#pragma once

// The central server's service "ConfChannel", as a managed service.

#include "idl/vek_cc__proxy.h"
#include "vekframework/AbstractStubHelper.h"
#include "vekframework/VEKServiceTemplate.h"
#include "veklibhelper/service_names.h"

namespace VEKSERVICES_NAMESPACE {

class ConfChannel_Helper : public Veklibhelper500::AbstractStubHelperEx {
 public:
  CORBA_Object* narrow(CORBA_Object* object) override {
    return VEK_VEKcc_ConfChannel::_narrow(object);
  }
  void release(CORBA_Object*& stub) override { CORBA_release(std::exchange(stub, nullptr)); }
};

class ConfChannel_HelperFactory final : public Veklibhelper500::IManagedService::IHelperFactory {
 public:
  Veklibhelper500::IManagedService::IStubHelper* createHelper() const override {
    return Nimbra500::MakeRef<ConfChannel_Helper>().Detach();
  }
};

class VEK_VEKcc_ConfChannel_Service final
    : public Veklibhelper500::VEKServiceTemplate<VEK_VEKcc_ConfChannelProxy, ConfChannel_Helper,
                                                 ConfChannel_HelperFactory> {
 public:
  VEK_VEKcc_ConfChannel_Service(const Text& name, const Text& dxn, const Text& cluster,
                                const Text& uri, const Text& token, bool allowStandIn)
      : VEKServiceTemplate(name, dxn, cluster, uri, token), m_allowsStandIn(allowStandIn) {
    Bind();
  }

  Text ServiceName() const override {
    return Veklibhelper500::NativeChar_Services::VEKcc_IConfChannel;
  }
  Text ServerKind() const override { return Veklibhelper500::ServerKinds::DXN; }
  bool AllowsReplacement() const override { return m_allowsStandIn; }

  // The shared instance may have failed over, and would still be found under the asked name.
  Text ServiceId() const override {
    return m_allowsStandIn ? VEKServiceTemplate::ServiceId() : u"pinned";
  }

 private:
  const bool m_allowsStandIn;
};

}  // namespace VEKSERVICES_NAMESPACE
