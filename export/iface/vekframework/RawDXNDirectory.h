#pragma once

#include <cstdint>
#include <functional>

#include "idl/VEKi.h"
#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/string.h"
#include "vekframework/IDirectory.h"

namespace Veklibhelper500 {

class IManagerLink;

// The servers in the object store of the spec's central server, reached through the service manager
// under the server-to-server URI, whatever `uri` says.
class VEK_API RawDXNDirectory : public IDirectory {
 public:
  static constexpr std::int32_t CLUSTER_INFO_OBJID = 4;

  // Replaces `out` by the servers in order of name. Each has ZQ_NAME, ZQ_ID and ZQ_GROUP_ID, which
  // is the spec's group for a member of that group or of one below it, and else 0. If the kind is
  // open or that of central servers, each has ZQ_CLUSTER_NAME as "@name" too.
  //
  // Without a service manager `out` is empty. A store that knows no such server throws
  // IOR_FAILURE, and so does a route whose last member gives no store; one that the time-out ended
  // there throws CORBA_SYSTEM_ERROR.
  void find(const ServerSpecPtr& spec, const Nimbra500::SWCharString& uri,
            const Nimbra500::SWCharString& selectList, int nameIsPattern, BagArray& out) override;

 protected:
  using Store = OBObjVar<VEK_VEKi_InfoStoreEx3>;

  // How a failure of the store is told: the formats of the two traces, and whom they are about.
  struct FailureReport {
    const char* refusal;          // error code, details, subject
    const char* systemException;  // reason, subject
    Nimbra500::SWCharString subject;
  };

  // Runs `work` if there is a store, and frees the store however that ends, but for a time-out,
  // which marks the member silent. A refusal is thrown as SERVER_EXCEPTION, and a system exception
  // as CORBA_SYSTEM_ERROR. Without a service manager it does nothing; a route that ends without a
  // store fails as `find` says.
  void WithStore(const ServerSpecPtr& spec, const Nimbra500::SWCharString& uri,
                 const FailureReport& report, const std::function<void(const Store&)>& work);

  // Nil if there is no service manager, or no store of this version. A central server that is
  // marked silent is asked last, after the other members of its cluster; the failure of the last
  // one asked passes through. The narrow is bounded, and marks a member that lets it time out.
  Store getInfoStore(const ServerSpecPtr& spec, const Nimbra500::SWCharString& uri);

  // Both append to `out`, the first every batch of the answer.
  void doQuery(const Store& store, const Nimbra500::SWCharString& query, BagArray& out);
  void unpackToBag(const VEK_VEKi_InfoWireObjects3& records, BagArray& out);

  // Add the elements of the list `id`. One that cannot be read is an empty text, or no number.
  void getManagedProperties(const BagPtr& bag, int id,
                            Nimbra500::ZQSet<Nimbra500::SWCharString>& texts);
  void getManagedProperties(const BagPtr& bag, int id, Nimbra500::ZQSet<int>& numbers);

  // Adds the members of `groups`, and of all groups below them, to `names`. A group in `visited` is
  // not asked for again.
  void buildServerGroupInfo(const Nimbra500::ZQSet<int>& groups, const Store& store,
                            Nimbra500::ZQSet<int>& visited,
                            Nimbra500::ZQSet<Nimbra500::SWCharString>& names);

  // Only traces a failure.
  void freeResource(const Store& store);

 private:
  // A store, and the member of the cluster that gave it.
  struct Reached {
    Store store;
    ServerSpecPtr member;
  };
  Reached StoreOnRoute(const ServerSpecPtr& spec);
  Store StoreAt(IManagerLink& manager, ServerSpecPtr& central);
};

}  // namespace Veklibhelper500
