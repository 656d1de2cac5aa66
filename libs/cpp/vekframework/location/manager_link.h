#pragma once

#include "platform/base/containers.h"
#include "platform/base/ref_count.h"
#include "platform/broker/orb.h"
#include "vekframework/IServiceMgr.h"
#include "vekframework/ServerSpec.h"

namespace Veklibhelper500 {

// What the handlers and directories need of the service manager, which lies above them. The
// operations that IServiceMgr has too are the same ones: a single override serves both.
class IManagerLink {
 public:
  virtual std::int32_t addRef() const = 0;
  virtual std::int32_t release() const = 0;

  virtual CORBA_ORB_var getORB() = 0;
  virtual CORBA_Object_var getUnmanagedService(const Nimbra500::SWCharString& svc,
                                               ServerSpecPtr& spec,
                                               const Nimbra500::SWCharString& uri) = 0;
  virtual void getServiceInfo(IServiceMgr::CookiesByServer* cookies) = 0;
  // The reference of the server's factory, as the cache or the bootstrap directory gives it; empty
  // if there is none to give.
  virtual Nimbra500::SWCharString getQUVAFactoryIOR(ServerSpecPtr&,
                                                    const Nimbra500::SWCharString&) {
    return {};
  }

  // The central servers through which to reach the directory of the cluster of `dxn`, in the order
  // in which to try them: `dxn` alone, unless it is marked silent. The caller holds the cache lock.
  virtual Nimbra500::ZQArray<Nimbra500::SWCharString> directoryRoute(
      const Nimbra500::SWCharString& dxn) {
    return {dxn};
  }

  // For a server that has just let a call time out. Takes the write side of the cache lock.
  virtual void noteSilentServer(const ServerSpecPtr&) {}
  // Whether the server holds such a mark. Takes no lock.
  virtual bool hasSilenceMark(const ServerSpecPtr&) { return false; }

  // The lock over every handler's cache, with the contract of OwnedLock. Use MRWLockHelper.
  virtual bool lock() = 0;
  [[nodiscard]] virtual bool lockModify() = 0;
  virtual void releaseLock() = 0;

 protected:
  ~IManagerLink() = default;
};

// The base of an implementation, whose references are all counted by `Counted`.
template <class Counted = Nimbra500::CRefCount>
class ManagerLinkOn : public Counted, public IManagerLink {
 public:
  std::int32_t addRef() const override { return Counted::addRef(); }
  std::int32_t release() const override { return Counted::release(); }
};

using ManagerLinkPtr = Nimbra500::CSmartRefCountPtr<IManagerLink>;

// The process's manager, or null while there is none. Any thread may call these. A published
// manager is kept alive until another, or null, is published.
ManagerLinkPtr CurrentManager();
void PublishManager(ManagerLinkPtr manager);

}  // namespace Veklibhelper500
