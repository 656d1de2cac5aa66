#pragma once

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"
#include "platform/broker/orb.h"

class ImplServ_QUVAFactory;

namespace Veklibhelper500 {

class IDirectory;
class IServerHandler;
class IStubHelperFactory;  // Known to users as IManagedService::IHelperFactory.
class ManagedService;
class ServerSpec;

// The process's one way to servers and their services. Any thread may call it. Failures arrive as
// VEKFrameworkException, or as the CORBA exception of a remote call.
//
// `spec` says which server is wanted. An operation may write into it what it has learnt, such as
// the server that it chose. `uri` names the logon session.
class VEK_API IServiceMgr : public Nimbra500::CRefCount {
 public:
  using Text = Nimbra500::SWCharString;
  using SpecPtr = Nimbra500::CSmartRefCountPtr<ServerSpec>;

  // For each server's name, a set that belongs to the caller.
  using CookiesByServer = Nimbra500::ZQMap<Text, Nimbra500::ZQSet<Text>*>;

  // The factory of a server chosen for `spec`; nil if that server's object is no factory.
  virtual OBObjVar<ImplServ_QUVAFactory> getQUVAFactory(const Text& uri, SpecPtr& spec) = 0;
  virtual Text getQUVAFactoryIOR(SpecPtr& spec, const Text& uri) = 0;

  // The services that the server hosts or can administer. It is asked only once.
  virtual void getAdminServices(SpecPtr& spec, const Text& uri, bool adminOnly,
                                Nimbra500::ZQSet<Text>& services) = 0;

  // A plain reference, which nobody keeps alive or replaces; nil if the factory gave none.
  virtual CORBA_Object_var getUnmanagedService(const Text& svc, SpecPtr& spec, const Text& uri) = 0;

  // A service that belongs to a logon session and survives the failure of its server. Equal
  // requests share one.
  virtual Nimbra500::CSmartRefCountPtr<ManagedService> getManagedService(
      const Text& id, const Text& svc, SpecPtr& spec, const Text& uri, const Text& token,
      const IStubHelperFactory& helperFactory) = 0;

  // Takes a managed service out of its session.
  virtual void remove(const Text& id, const Text& svc, SpecPtr& spec, const Text& uri) = 0;

  // Ends every session of `uri`, or the one that it has for `spec`.
  virtual void expireSessions(const Text& uri) = 0;
  virtual void expireSession(const Text& uri, SpecPtr& spec) = 0;

  // Forgets what is cached about the servers of `spec`.
  virtual void clearServerInfo(SpecPtr& spec) = 0;

  // The directory that turns a name into a central server, and the one that lists all servers.
  virtual void setBootstrapDirectory(const Nimbra500::CSmartRefCountPtr<IDirectory>& directory) = 0;
  virtual void setDirectory(const Nimbra500::CSmartRefCountPtr<IDirectory>& directory) = 0;

  // Replaces the handler that the kind has.
  virtual void addServerHandler(const Text& kind,
                                const Nimbra500::CSmartRefCountPtr<IServerHandler>& handler) = 0;

  virtual CORBA_ORB_var getORB() = 0;

  // Reports which instances are in use: every server named gets the cookies held on it.
  virtual void getServiceInfo(CookiesByServer* cookies) = 0;
};

}  // namespace Veklibhelper500
