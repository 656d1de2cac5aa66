#include "vekframework/RawDXNDirectory.h"

#include <algorithm>
#include <vector>

#include "platform/base/number_text.h"
#include "platform/base/string_helper.h"
#include "platform/base/trace.h"
#include "vekframework/AbstractNewServerHandler.h"
#include "vekframework/VEKFrameworkException.h"
#include "vekframework/core/MRWLock.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/core/recovery.h"
#include "vekframework/core/session_id_mask.h"
#include "vekframework/location/DXNServerHandler.h"
#include "vekframework/location/bag_access.h"
#include "vekframework/location/manager_link.h"
#include "vekframework/location/server_calls.h"
#include "veklibhelper/getclient.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/service_names.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "RawDXNDirectory";

constexpr CORBA_Long kClientVersion = 1400;
constexpr CORBA_Long kNoQueryOptions = 0;

constexpr std::uint32_t kNarrowTimeoutMs =
    AbstractNewServerHandler::INITIAL_TIMEOUT_IN_MILLISECONDS;

// A release is no part of the answer: a server that falls silent once it has answered keeps the
// load no longer than the narrow of its store would.
template <class T>
OBObjVar<T> ForRelease(T* object) {
  const ManagerLinkPtr manager = CurrentManager();
  if (!manager) return OBShare(object);
  return OBUncheckedNarrow<T>(
      SetTimeoutOnRemoteObject(OBShare(object), manager->getORB(), kNarrowTimeoutMs));
}

SWCharString Quoted(const SWCharString& value) {
  // The wire ends a text at its first null, which must not take the closing quote with it.
  SWCharString text = SVEKString(value).view();
  SStringHelper::replaceSubString(text, u"'", u"''");
  return SWCharString(u"'") << text << u'\'';
}

bool WantsCluster(const ServerSpec& spec) {
  return spec.getKind() == ServerKinds::UNSPECIFIED || spec.getKind() == ServerKinds::DXN;
}

SWCharString ServerQuery(const ServerSpec& spec, const SWCharString& selectList, bool isPattern) {
  SWCharString query = SWCharString(u"SELECT ") << selectList;
  if (WantsCluster(spec)) query << u", ZQ_CLUSTER_NAME";
  query << u" FROM YT_SYSTEMOBJS WHERE ";
  if (WantsCluster(spec)) query << u"(ZQ_ID=" << RawDXNDirectory::CLUSTER_INFO_OBJID << u") OR ";
  query << u"(ZQ_PARENTID=16";
  if (!spec.getKind().empty()) query << u" AND ZQ_SERVER_KIND = " << Quoted(spec.getKind());
  if (!spec.getName().empty()) {
    query << (isPattern ? u" AND ZQ_NAME like " : u" AND ZQ_NAME = ") << Quoted(spec.getName());
  }
  return query << u") ORDER BY ZQ_NAME ASC";
}

// Takes the cluster's own object out of the answer and gives its name to the servers. False if
// there is no name, or no server.
bool SpreadClusterName(BagArray& answer) {
  const auto cluster = std::ranges::find_if(answer, [](const BagPtr& bag) {
    std::int32_t id = 0;
    return bag->GetPropLong(PropId::ZQ_ID, id) && id == RawDXNDirectory::CLUSTER_INFO_OBJID;
  });
  if (cluster == answer.end()) return false;

  const SWCharString name = ReadText(**cluster, PropId::ZQ_CLUSTER_NAME);
  answer.erase(cluster);
  if (name.empty()) return false;

  const SWCharString alias = SWCharString(u"@") << name;
  for (const BagPtr& server : answer) ReplaceProperty(*server, PropId::ZQ_CLUSTER_NAME, alias);
  return !answer.empty();
}

// The number of elements that a list claims, which may come as text.
std::int32_t TotalOf(const CWireObject& list) {
  std::int32_t total = 0;
  if (list.isLongProp(PropId::ZQ_TOTAL) || list.isStringProp(PropId::ZQ_TOTAL)) {
    SWCharStringConv::FromString(ReadText(list, PropId::ZQ_TOTAL), total);
  }
  return total;
}

// Calls `read` with the list `id` and the id of each of its elements. False if one is missing or
// `read` refuses it. It walks what is there, because the total is only the peer's word.
bool ReadList(const CWireObject& bag, int id, auto read) {
  if (!bag.isBagProp(id)) return true;
  const CWireObject& list = bag.GetPropBag(id);
  const std::int32_t total = TotalOf(list);

  std::int32_t readCount = 0;
  for (const auto& [element, cell] : list.GetPropertyIterator()) {
    SWCharStringCI name;
    std::int32_t position = 0;
    const bool isElement = CWireObject::LookupProperty(element, name) &&
                           SWCharStringConv::FromString(name, position) && position >= 1 &&
                           position <= total;
    if (isElement && read(list, element)) ++readCount;
  }
  return readCount >= total;
}

// A member that has fallen silent since it last answered, which nothing has marked yet, would keep
// the load, and the callers that wait on it, for the factory's whole time-out.
void ProbeCentralServer(IManagerLink& manager, const ServerSpecPtr& central) {
  try {
    ThrowIfFactorySilentToProbe(manager, central, kServerToServerUri);
  } catch (const CORBA_SystemException&) {
    manager.noteSilentServer(central);
    throw;
  }
}

// The last member that the route could ask gave no store. Where that was for lack of time, the
// callers that wait on the load and have time left try the route again with their own.
[[noreturn]] void ThrowNoStoreOnRoute(const ServerSpec& spec) {
  if (RecoveryDeadline::HasPassed()) {
    VEK_TRACE("getInfoStore(): the time-out passed before a member of %1 gave its store",
              spec.getDXN());
    throw VEKFrameworkException(VEKFrameworkException::CORBA_SYSTEM_ERROR,
                                u"the time-out passed before a member gave its object store",
                                FrameworkText::kSystemException, spec.getDXN().c_str());
  }
  VEK_TRACE("getInfoStore(): no member of %1 gave its store", spec.getDXN());
  throw VEKFrameworkException(VEKFrameworkException::IOR_FAILURE,
                              u"server not found: no member of the cluster gave its object store",
                              FrameworkText::kServerNotFound, spec.getDXN().c_str());
}

}  // namespace

void RawDXNDirectory::find(const ServerSpecPtr& spec, const SWCharString& uri,
                           const SWCharString& selectList, int nameIsPattern, BagArray& out) {
  out.clear();
  VEK_TRACE("RawDXNDirectory::find() - svr=%1, target=%2, uri=%3", spec->getDXN(), spec->getName(),
            MaskSessionId(uri));

  const FailureReport report{"Warning - find(): server error, errorCode:%1, details:%2, server:%3",
                             "Warning - find(): system exception, reason:%1, server: %2",
                             spec->getDXN()};
  WithStore(spec, uri, report, [&](const Store& store) {
    ZQSet<SWCharString> members;
    if (spec->getGroupMode() != ServerSpec::GROUP_UNSPECIFIED) {
      ZQSet<int> visited;
      buildServerGroupInfo({spec->getGroup()}, store, visited, members);
    }

    const SWCharString query = ServerQuery(*spec, selectList, nameIsPattern != 0);
    doQuery(store, query, out);
    if (out.empty() || (WantsCluster(*spec) && !SpreadClusterName(out))) {
      throw VEKFrameworkException(VEKFrameworkException::IOR_FAILURE, query.c_str(),
                                  FrameworkText::kServerNotFound, spec->getName().c_str());
    }

    for (const BagPtr& server : out) {
      const bool isMember = members.contains(ReadText(*server, PropId::ZQ_NAME));
      ReplaceProperty(*server, PropId::ZQ_GROUP_ID, isMember ? spec->getGroup() : 0);
    }
  });
}

void RawDXNDirectory::WithStore(const ServerSpecPtr& spec, const SWCharString&,
                                const FailureReport& report,
                                const std::function<void(const Store&)>& work) {
  // The look-ups on the way take the cache's lock themselves, each for its own moment.
  const RemoteWait away;
  try {
    const Reached reached = StoreOnRoute(spec);
    const Store& store = reached.store;
    if (!VEK_ASSERT(store.in(), "Failed to narrow down the infoStore stub")) {
      // A route that ends without a store has not answered: an empty success would let the
      // callers of the load cache nothing.
      if (reached.member) ThrowNoStoreOnRoute(*spec);
      return;
    }
    try {
      work(store);
    } catch (const CORBA_SystemException& failure) {
      // The member that let the query time out would let the release wait as long; and the calls
      // that wait on this load must not go on to it.
      if (!IsTimeOut(failure)) {
        freeResource(store);
      } else if (const ManagerLinkPtr manager = CurrentManager()) {
        manager->noteSilentServer(reached.member);
      }
      throw;
    } catch (...) {
      freeResource(store);
      throw;
    }
    freeResource(store);
  } catch (const VEK_vek_abuse& refusal) {
    VEK_TRACE(report.refusal, refusal.errCode, refusal.details.view(), report.subject);
    throw VEKFrameworkException(VEKFrameworkException::SERVER_EXCEPTION, refusal.details.in(),
                                FrameworkText::kServerException, report.subject.c_str());
  } catch (const CORBA_SystemException& failure) {
    VEK_TRACE(report.systemException, failure.reason(), report.subject);
    throw VEKFrameworkException(VEKFrameworkException::CORBA_SYSTEM_ERROR,
                                ToSWCharString(failure.reason()).c_str(),
                                FrameworkText::kSystemException, report.subject.c_str());
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
}

auto RawDXNDirectory::getInfoStore(const ServerSpecPtr& spec, const SWCharString&) -> Store {
  return StoreOnRoute(spec).store;
}

auto RawDXNDirectory::StoreOnRoute(const ServerSpecPtr& spec) -> Reached {
  const ManagerLinkPtr manager = CurrentManager();
  if (!manager) {
    VEK_ASSERT(false, ReportedAs("service.in()"), "Failed to get InfoStore service from dxn");
    return {};
  }
  // The members of a cluster share its directory. A bootstrap entry stands for one member alone.
  const ZQArray<SWCharString> route = spec->getCluster() == DXNServerHandler::kBootstrapCluster
                                          ? ZQArray<SWCharString>{spec->getDXN()}
                                          : manager->directoryRoute(spec->getDXN());
  for (const SWCharString& member : route) {
    const bool isLast = &member == &route.back() || RecoveryDeadline::HasPassed();
    try {
      ServerSpecPtr central =
          MakeRef<ServerSpec>(member, ServerKinds::DXN, member, spec->getCluster());
      Store store = StoreAt(*manager, central);
      if (store || isLast) return {std::move(store), std::move(central)};
    } catch (const VEKFrameworkException& failure) {
      // This process lacks descriptors or memory, and would fail at every member.
      if (isLast || failure.errCode() == VEKFrameworkException::OUT_OF_MEMORY) throw;
      VEK_TRACE("getInfoStore(): dxn %1 is silent, and %2 failed: %3", spec->getDXN(), member,
                failure.toString());
    } catch (const CORBA_SystemException& failure) {
      if (isLast) throw;
      VEK_TRACE("getInfoStore(): dxn %1 is silent, and %2 failed: %3", spec->getDXN(), member,
                failure.reason());
    }
  }
  return {};
}

auto RawDXNDirectory::StoreAt(IManagerLink& manager, ServerSpecPtr& central) -> Store {
  ProbeCentralServer(manager, central);
  const CORBA_Object_var service = manager.getUnmanagedService(NativeChar_Services::VEKi_IInfoStore,
                                                               central, kServerToServerUri);
  if (!VEK_ASSERT(service.in(), "Failed to get InfoStore service from dxn")) return {};

  try {
    // The narrow asks the server, which may have fallen silent since it gave the service, in the
    // midst of a load: it is bounded as the handlers' other requests are.
    const Store checked = VEK_VEKi_InfoStoreEx3::_narrow(
        SetTimeoutOnRemoteObject(service, manager.getORB(), kNarrowTimeoutMs));
    if (checked) return OBUncheckedNarrow<VEK_VEKi_InfoStoreEx3>(service);
  } catch (const CORBA_SystemException& failure) {
    VEK_TRACE(
        "CInfoStore::Initialize() -System Exception :  narrow fail on VEK_VEKi_InfoStoreEx, "
        "reason:%1",
        failure.reason());
    if (IsTimeOut(failure)) manager.noteSilentServer(central);
  } catch (...) {
    VEK_TRACE("CInfoStore::Initialize() -General Exception : narrow fail on VEK_VEKi_InfoStoreEx");
  }
  return {};
}

void RawDXNDirectory::doQuery(const Store& store, const SWCharString& query, BagArray& out) {
  VEK_TRACE("Query from dxn: %1", query);
  VEK_VEKi_InfoWireObjects3_var records;
  OBObjVar<VEK_VEKi_InfoObjectWireIteratorEx3> rest;
  const CORBA_Long count =
      store->queryEx3(kClientVersion, kNoQueryOptions, query.c_str(), records.out(), rest.out());
  VEK_TRACE("RawDXNDirectory::QueryEx() returned %1 objects\n", count);
  unpackToBag(*records, out);
  if (!rest) return;

  for (CORBA_Boolean more = true; more;) {
    rest->getNextBatchEx3(kClientVersion, records.out(), more);
    unpackToBag(*records, out);
  }
  ForRelease(rest.in())->free();
}

void RawDXNDirectory::unpackToBag(const VEK_VEKi_InfoWireObjects3& records, BagArray& out) {
  MapOutOfMemory([&] {
    for (const VEK_VEKi_info_wire_ob3& record : records) {
      const BagPtr bag = MakeRef<CPropWireObject>();
      bag->Set(SAsciiString(record.propBag.view()));
      ReplaceProperty(*bag, PropId::ZQ_NAME, SWCharString(record.name.view()));
      ReplaceProperty(*bag, PropId::ZQ_ID, static_cast<std::int32_t>(record.uid));
      out.push_back(bag);
    }
  });
}

void RawDXNDirectory::getManagedProperties(const BagPtr& bag, int id, ZQSet<SWCharString>& texts) {
  const bool isComplete = ReadList(*bag, id, [&](const CWireObject& list, int element) {
    texts.insert(ReadText(list, element));
    return true;
  });
  if (!isComplete) texts.insert(SWCharString());
}

void RawDXNDirectory::getManagedProperties(const BagPtr& bag, int id, ZQSet<int>& numbers) {
  ReadList(*bag, id, [&](const CWireObject& list, int element) {
    std::int32_t number = 0;
    if (!list.GetPropLong(element, number)) return false;
    numbers.insert(number);
    return true;
  });
}

void RawDXNDirectory::buildServerGroupInfo(const ZQSet<int>& groups, const Store& store,
                                           ZQSet<int>& visited, ZQSet<SWCharString>& names) {
  // Depth first, but on a stack of our own: how deep groups nest is up to the peer.
  std::vector<ZQSet<int>> pending{groups};
  while (!pending.empty()) {
    ZQSet<int> ids = std::move(pending.back());
    pending.pop_back();
    std::erase_if(ids, [&](int id) { return !visited.insert(id).second; });
    if (ids.empty()) continue;

    SWCharString query =
        u"SELECT ZQ_GROUP_MEMBERS, ZQ_SUBGROUPS FROM YT_SYSTEMOBJECTS WHERE ZQ_OBTYPE = 17 AND "
        u"ZQ_ID in (";
    BagArray answer;
    doQuery(store, query << JoinStrings(ids, u",") << u')', answer);

    for (auto group = answer.rbegin(); group != answer.rend(); ++group) {
      getManagedProperties(*group, PropId::ZQ_GROUP_MEMBERS, names);
      getManagedProperties(*group, PropId::ZQ_SUBGROUPS, pending.emplace_back());
    }
  }
}

void RawDXNDirectory::freeResource(const Store& store) {
  try {
    if (store) ForRelease(store.in())->free();
  } catch (const CORBA_SystemException& failure) {
    VEK_TRACE("Warning - find(): failed to release resource, reason:%1", failure.reason());
  } catch (...) {
    VEK_TRACE("Warning - find(): failed to release resource, unknown exception");
  }
}

}  // namespace Veklibhelper500
