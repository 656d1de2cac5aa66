#pragma once

#include <mutex>
#include <utility>

#include "platform/threads/monitor.h"
#include "veklibhelper/quvafactory2.h"

namespace Veklibhelper500 {

// The factory's model, its flags and its pending response. Every operation takes the lock; hold
// `Lock` to make several into one.
class QUVASimpleFactory2::PrivateData {
 public:
  using BagPtr = Nimbra500::CSmartRefCountPtr<CWireObject>;

  // Applies a standard service's parameters and records them in the builder.
  using Configure = bool (*)(QUVASimpleFactory2&, ZQConfigActualBuilder&);
  using StandardServices = Nimbra500::ZQMap<SWCharString, Configure>;

  PrivateData(Nimbra500::CSmartRefCountPtr<Nimbra500::ZQServer> server,
              const Nimbra500::CParamLineArgs& args);

  [[nodiscard]] std::lock_guard<const Uvo1001206::JTCRecursiveMutex> Lock() const {
    return std::lock_guard(m_lock);
  }

  bool isConfigStale() const { return Get(m_configStale); }
  void setConfigStale(bool stale) { Set(m_configStale, stale); }
  bool getDesiredEnableState() const { return !Get(m_desiredDisabled); }
  void setDesiredEnableState(bool enabled) { Set(m_desiredDisabled, !enabled); }
  bool isConfigValid() const { return Get(m_configValid); }
  void setConfigValid(bool valid) { Set(m_configValid, valid); }

  // Null until a message has brought them. These bags never change.
  ZQConfigBagPtr getServices() const { return Get(m_services); }
  void setServices(ZQConfigBagPtr bag) { Set(m_services, std::move(bag)); }
  ZQConfigBagPtr getServiceContainer() const { return Get(m_container); }
  void setServiceContainer(ZQConfigBagPtr bag) { Set(m_container, std::move(bag)); }
  ZQConfigBagPtr getEnterpriseNode() const { return Get(m_node); }
  void setEnterpriseNode(ZQConfigBagPtr bag) { Set(m_node, std::move(bag)); }
  ZQConfigBagPtr getInstall() const { return Get(m_install); }
  void setInstall(ZQConfigBagPtr bag) { Set(m_install, std::move(bag)); }
  ZQConfigBagPtr getServerObject() const { return Get(m_serverObj); }
  void setServerObject(ZQConfigBagPtr bag) { Set(m_serverObj, std::move(bag)); }

  // Replaces the server object, which must exist, by a copy that `change` has worked on. If that
  // throws, what it has done stays.
  void ChangeServerObject(auto change) {
    const auto lock = Lock();
    // While the old object lives every cell counts as shared, and is cloned before it is written.
    // Its readers may hold just a nested bag, which would not protect the cell.
    const ZQConfigBagPtr before = m_serverObj;
    const BagPtr copy = Nimbra500::MakeRef<CWireObject>(*before);
    m_serverObj = copy;
    change(*copy);
  }

  // This bag is written in place, so it may be touched only under `Lock`.
  BagPtr getResponseObject() const { return Get(m_response); }
  void setResponseObject(BagPtr bag) { Set(m_response, std::move(bag)); }

  // Each missing object is reported as an assertion.
  bool modelIsCompleteExceptForServer() const;
  bool modelIsComplete() const;

  const StandardServices& getStandardServices() const { return m_standardServices; }
  const ZQKeepSet& getStandardServiceNames() const { return m_standardServiceNames; }

 private:
  template <class T>
  T Get(const T& member) const {
    const auto lock = Lock();
    return member;
  }

  template <class T>
  void Set(T& member, T value) {
    const auto lock = Lock();
    member = std::move(value);
  }

  bool HasObjects(const char* caller, bool withServer) const;

  const Nimbra500::CSmartRefCountPtr<Nimbra500::ZQServer> m_server;
  const Nimbra500::CParamLineArgs m_args;
  const StandardServices m_standardServices;
  const ZQKeepSet m_standardServiceNames;

  Uvo1001206::JTCRecursiveMutex m_lock;  // Guards all that follows.
  bool m_configStale = true;
  bool m_desiredDisabled = true;
  bool m_configValid = false;
  ZQConfigBagPtr m_services;
  ZQConfigBagPtr m_container;
  ZQConfigBagPtr m_node;
  ZQConfigBagPtr m_install;
  ZQConfigBagPtr m_serverObj;
  BagPtr m_response;
};

}  // namespace Veklibhelper500
