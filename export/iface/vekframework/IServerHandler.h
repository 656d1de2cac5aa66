#pragma once

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"
#include "vekframework/IDirectory.h"
#include "vekframework/ServerSpec.h"
#include "vekframework/server_bags.h"

namespace Veklibhelper500 {

// Knows the servers of one kind: keeps a bag for each, finds those that fit a spec and picks one.
//
// The service manager calls it under the lock that guards all caches: several threads at once for
// the operations that only read, and one alone for those that change the cache. `pingServers` is
// called without that lock.
class VEK_API IServerHandler : public Nimbra500::CRefCount {
 public:
  using Text = Nimbra500::SWCharString;

  // Called every two minutes, to let old entries lose their validity.
  virtual void manageCache() = 0;

  // Give the cached servers that fit `spec`, and whether there are any. The second ignores the
  // spec's name. Neither asks a directory.
  virtual bool queryServer(const ServerSpecPtr& spec, bool filterValid, BagSet& out) = 0;
  virtual bool queryCluster(const ServerSpecPtr& spec, bool filterValid, BagSet& out) = 0;

  // Cache what `directory` says of the same servers. Its exceptions pass through.
  virtual void buildServerInfo(const ServerSpecPtr& spec, const Text& uri,
                               DirectoryPtr& directory) = 0;
  virtual void buildClusterInfo(const ServerSpecPtr& spec, const Text& uri,
                                DirectoryPtr& directory) = 0;

  // Forgets the servers of `spec`.
  virtual void clearServerInfo(const ServerSpecPtr& spec) = 0;

  // Appends the specs to try when `spec` finds nothing. False if there are none.
  virtual bool serversSpec(const ServerSpecPtr& spec, const Text& uri,
                           const DirectoryPtr& directory,
                           Nimbra500::ZQArray<ServerSpecPtr>& out) = 0;

  // The one to use, or null if none will do.
  virtual BagPtr selectServer(const BagSet& servers) = 0;

  // Makes `spec` name that server.
  virtual void fillServerSpec(const BagPtr& server, ServerSpecPtr& spec) = 0;

  // Called about every five minutes, to keep alive what this process holds on the servers.
  virtual void pingServers() = 0;

  // The reference of the factory that serves `spec` on that server.
  virtual bool getServerIOR(const BagPtr& server, const ServerSpecPtr& spec, Text& ior) = 0;

  // Records that the servers of `spec` have failed.
  virtual void invalidateServer(const ServerSpecPtr& spec) = 0;
};

using ServerHandlerPtr = Nimbra500::CSmartRefCountPtr<IServerHandler>;

}  // namespace Veklibhelper500
