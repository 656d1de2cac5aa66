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

  // The analysis cannot follow a guard out of the body that made it, but sees the hold in the
  // caller.
  [[nodiscard]] std::lock_guard<const Uvo1001206::JTCRecursiveMutex> Lock() const
      VEK_NO_THREAD_SAFETY_ANALYSIS VEK_ACQUIRE(m_lock) {
    return std::lock_guard(m_lock);
  }

  bool isConfigStale() const { return Get(&PrivateData::m_configStale); }
  void setConfigStale(bool stale) { Set(&PrivateData::m_configStale, stale); }
  bool getDesiredEnableState() const { return !Get(&PrivateData::m_desiredDisabled); }
  void setDesiredEnableState(bool enabled) { Set(&PrivateData::m_desiredDisabled, !enabled); }
  bool isConfigValid() const { return Get(&PrivateData::m_configValid); }
  void setConfigValid(bool valid) { Set(&PrivateData::m_configValid, valid); }

  // Null until a message has brought them. These bags never change.
  ZQConfigBagPtr getServices() const { return Get(&PrivateData::m_services); }
  void setServices(ZQConfigBagPtr bag) { Set(&PrivateData::m_services, std::move(bag)); }
  ZQConfigBagPtr getServiceContainer() const { return Get(&PrivateData::m_container); }
  void setServiceContainer(ZQConfigBagPtr bag) { Set(&PrivateData::m_container, std::move(bag)); }
  ZQConfigBagPtr getEnterpriseNode() const { return Get(&PrivateData::m_node); }
  void setEnterpriseNode(ZQConfigBagPtr bag) { Set(&PrivateData::m_node, std::move(bag)); }
  ZQConfigBagPtr getInstall() const { return Get(&PrivateData::m_install); }
  void setInstall(ZQConfigBagPtr bag) { Set(&PrivateData::m_install, std::move(bag)); }
  ZQConfigBagPtr getServerObject() const { return Get(&PrivateData::m_serverObj); }
  void setServerObject(ZQConfigBagPtr bag) { Set(&PrivateData::m_serverObj, std::move(bag)); }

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
  BagPtr getResponseObject() const { return Get(&PrivateData::m_response); }
  void setResponseObject(BagPtr bag) { Set(&PrivateData::m_response, std::move(bag)); }

  // Each missing object is reported as an assertion.
  bool modelIsCompleteExceptForServer() const;
  bool modelIsComplete() const;

  const StandardServices& getStandardServices() const { return m_standardServices; }
  const ZQKeepSet& getStandardServiceNames() const { return m_standardServiceNames; }

 private:
  // By a pointer to the member: a reference to it would be formed before the lock is held.
  template <class T>
  T Get(T PrivateData::*member) const {
    const auto lock = Lock();
    return this->*member;
  }

  template <class T>
  void Set(T PrivateData::*member, T value) {
    const auto lock = Lock();
    this->*member = std::move(value);
  }

  bool HasObjects(const char* caller, bool withServer) const;

  const Nimbra500::CSmartRefCountPtr<Nimbra500::ZQServer> m_server;
  const Nimbra500::CParamLineArgs m_args;
  const StandardServices m_standardServices;
  const ZQKeepSet m_standardServiceNames;

  Uvo1001206::JTCRecursiveMutex m_lock;
  bool m_configStale VEK_GUARDED_BY(m_lock) = true;
  bool m_desiredDisabled VEK_GUARDED_BY(m_lock) = true;
  bool m_configValid VEK_GUARDED_BY(m_lock) = false;
  ZQConfigBagPtr m_services VEK_GUARDED_BY(m_lock);
  ZQConfigBagPtr m_container VEK_GUARDED_BY(m_lock);
  ZQConfigBagPtr m_node VEK_GUARDED_BY(m_lock);
  ZQConfigBagPtr m_install VEK_GUARDED_BY(m_lock);
  ZQConfigBagPtr m_serverObj VEK_GUARDED_BY(m_lock);
  BagPtr m_response VEK_GUARDED_BY(m_lock);
};

}  // namespace Veklibhelper500
