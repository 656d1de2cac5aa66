// The two passes: one finds new factories, the other drops the dead.

#include <mutex>

#include "platform/base/string_helper.h"
#include "veklibhelper/discovery/factory_probe.h"
#include "veklibhelper/discovery/quvafactorymgr_naming.h"
#include "veklibhelper/quvafactorymgr.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using PingOutcome = CZQSocket::ServerToPing;

constexpr char kTraceSource[] = "quvafactorymgr";

SWCharString QualifiedName(const SWCharString& context, WideText id) {
  return context.empty() || id.empty() ? context + id : context + u'.' + id;
}

}  // namespace

void QUVASimpleFactoryMgr::SyncServers() {
  VEK_TRACE("QUVASimpleFactoryMgr::SyncServers Name(%s) LocateNamingService\n", m_Name);
  LocateNamingService();
  VEK_TRACE("QUVASimpleFactoryMgr::SyncServers Name(%s) SendPingToNewServers\n", m_Name);
  SendPingToNewServers(true);
  VEK_TRACE("QUVASimpleFactoryMgr::SyncServers Name(%s) SendPingToAllServers\n", m_Name);
  SendPingToAllServers(true);
}

void QUVASimpleFactoryMgr::SendPingToNewServers(bool synchronous) {
  const std::lock_guard lock(m_mainLock);
  if (!FindNewServers(synchronous)) VEK_TRACE("Warning: could not add factories\n");
}

void QUVASimpleFactoryMgr::SendPingToAllServers(bool synchronous) {
  const std::lock_guard lock(m_mainLock);
  if (!DropDeadServers(synchronous)) VEK_TRACE("Warning: could not remove factories\n");
}

bool QUVASimpleFactoryMgr::AddServer(const char16_t* name, ImplServ_QUVAFactory* factory) {
  const std::lock_guard lock(m_mainLock);
  const ServDesc server{OBShare(factory), name};
  if (m_index.Lookup(server.name) || !IsUpServer(server)) return false;
  InsertAndUpdateUpServer(server);
  return true;
}

// True if the name service lists anything, whatever becomes of it. The ports do not count.
bool QUVASimpleFactoryMgr::FindNewServers(bool synchronous) {
  VEK_TRACE("QUVASimpleFactoryMgr: SendPingToNewServers [IN]: now check the naming service");
  PingBatch batch(m_orb, synchronous);
  const bool listed = m_hNameServer && SearchNameService(batch);
  SearchPorts(batch);
  if (batch.Size() > 0) AdmitThoseUp(batch);
  VEK_TRACE("QUVASimpleFactoryMgr: SendPingToNewServers [OUT]");
  return listed;
}

bool QUVASimpleFactoryMgr::SearchNameService(PingBatch& batch) {
  try {
    const ID_Kind_Struct context(SQueryString::WrapWildCardCharsFromString(m_targetContextName),
                                 {});
    const ID_Kind_Struct pattern(u"%", SQueryString::WrapWildCardCharsFromString(m_kind));
    const NameSearch search(m_hNameServer, context, pattern);
    if (!search.Succeeded()) {
      VEK_TRACE(
          "QUVASimpleFactoryMgr: USING NAMESERVER: SendPingToNewServers: cannot find servers "
          "specified by [%s:%s] (%s)\n",
          pattern.id, pattern.kind, search.Error());
    }
    for (const Naming_Context_Info& item : search.Items()) ConsiderNamedServer(item, batch);
    return !search.Items().empty();
  } catch (const CORBA_SystemException& exception) {
    VEK_TRACE(
        "QUVASimpleFactoryMgr: USING NAMESERVER: SendPingToNewServers Warning: "
        "CORBA_SystemException: [%1]",
        exception.reason());
  } catch (...) {
    VEK_TRACE(
        "QUVASimpleFactoryMgr: USING NAMESERVER: SendPingToNewServers Warning: UNKNOWN EXCEPTION!");
  }
  return false;
}

void QUVASimpleFactoryMgr::ConsiderNamedServer(const Naming_Context_Info& item, PingBatch& batch) {
  VEK_ASSERT(m_kind.equalsNoCase(item.key.kind));
  ServDesc server{nullptr, QualifiedName(m_targetContextName, item.key.id)};
  if (item.isContext || m_index.Lookup(server.name)) return;

  try {
    server.factory = NarrowFactory(item.object, m_orb, m_pingSeconds);
  } catch (const CORBA_SystemException& exception) {
    VEK_TRACE("Warning: USING NAMESERVER: Factory::_narrow, CORBA_SystemException [%1]",
              exception.reason());
  }

  if (!server.factory) {
    VEK_TRACE("ZQWarning: USING NAMESERVER: there is probably a mismatch in the idl");
  } else if (batch.Add(server)) {
    VEK_TRACE("QUVASimpleFactoryMgr::SendPingToNewServers: Added %1 to list, %2 total.",
              server.name, batch.Size());
  } else if (IsUpServer(server)) {
    InsertAndUpdateUpServer(server);
  }
}

void QUVASimpleFactoryMgr::SearchPorts(PingBatch& batch) {
  // A copy, as the listener may set other ports meanwhile.
  std::unique_lock lock(m_portsLock);
  const PortsByHost portsByHost = m_portsByHost;
  lock.unlock();

  for (const auto& [host, ports] : portsByHost) {
    VEK_TRACE(
        "QUVASimpleFactoryMgr: USING PORT#: SendPingToNewServers now check the available "
        "hostports [%s]",
        host);
    for (const std::uint16_t port : ports) {
      VEK_TRACE("QUVASimpleFactoryMgr: USING PORT#: trying [%1:%2]", host, port);
      ServDesc server;
      if (!ResolveSocket({host, port}, m_kind.c_str(), m_orb, server)) continue;
      if (m_index.Lookup(server.name) || batch.Add(server)) continue;
      if (IsUpServer(server)) InsertAndUpdateUpServer(server);
    }
  }
}

void QUVASimpleFactoryMgr::AdmitThoseUp(PingBatch& batch) {
  static constexpr char kStep[] = "QUVASimpleFactoryMgr: USING PING: SendPingToNewServers";
  VEK_TRACE("%1: There are %2 servers to ping, each with timeout %3 seconds", kStep, batch.Size(),
            m_pingSeconds);
  batch.Ping(m_pingSeconds, [this](const PingOutcome& ping, const ServDesc& server) {
    if (!ping.isUp) {
      VEK_TRACE("%1: Ping determined that server at host [%2,] port [%3] is down", kStep, ping.host,
                ping.port);
      return;
    }
    VEK_TRACE("%1: Ping determined that server [%2:%3] is up", kStep, ping.host, ping.port);
    const bool isUp = IsUpServer(server);
    VEK_TRACE("%1: non_existent determined that server [%2] is %3", kStep, server.name,
              isUp ? "up" : "down");
    if (isUp) InsertAndUpdateUpServer(server);
  });
}

// False if an entry that it meant to drop had gone already.
bool QUVASimpleFactoryMgr::DropDeadServers(bool synchronous) {
  static constexpr char kStep[] = "QUVASimpleFactoryMgr::SendPingToAllServers";
  bool consistent = true;
  PingBatch batch(m_orb, synchronous);

  ZQArray<SWCharString> names;
  m_index.GetServers(names);
  for (const SWCharString& name : names) {
    ServDesc server;
    if (!m_index.Lookup(name, server)) continue;
    if (batch.Add(server)) {
      VEK_TRACE("%1:  Added %2 to list, %3 total.", kStep, name, batch.Size());
    } else if (!IsUpServer(server)) {
      consistent &= RemoveAndUpdateDownServer(server);
    }
  }

  batch.Ping(m_pingSeconds, [&](const PingOutcome& ping, const ServDesc& server) {
    const bool isUp = ping.isUp && IsUpServer(server);
    const char* const verdict =
        isUp        ? "%1: Ping, non_existent determined that server %2:%3 (%4) is up"
        : ping.isUp ? "%1: non_existent determines %2:%3 (%4) is down"
                    : "%1: Ping determined that server %2:%3 (%4) is down";
    VEK_TRACE(verdict, kStep, ping.host, ping.port, server.name);
    if (!isUp) consistent &= RemoveAndUpdateDownServer(server);
  });
  return consistent;
}

bool QUVASimpleFactoryMgr::IsUpServer(const ServDesc& server) const {
  try {
    return server.factory && Exists(server.factory, m_orb, m_pingSeconds);
  } catch (const CORBA_SystemException&) {
    // This is how a dead server usually shows.
  } catch (...) {
    // Misspelt on purpose: keep it as it is.
    VEK_TRACE("Warning: unexcpeted exception in QUVASimpleFactoryMgr::IsUpServer\n");
  }
  return false;
}

// Each caller has made sure that the name was not indexed when it came upon the candidate. Another
// candidate of the pass may have been indexed since under the same name in another case: the
// listener hears of both, and the later replaces the earlier in the index.
void QUVASimpleFactoryMgr::InsertAndUpdateUpServer(const ServDesc& server) {
  if (ListenerAllows(server, false)) m_index.Insert(server.name, server);
}

// False if the entry was not there to remove.
bool QUVASimpleFactoryMgr::RemoveAndUpdateDownServer(const ServDesc& server) {
  if (!m_index.Lookup(server.name)) return false;
  return !ListenerAllows(server, true) || m_index.RemoveKey(server.name);
}

bool QUVASimpleFactoryMgr::ListenerAllows(const ServDesc& server, bool down) const {
  return !m_listener || m_listener->notify(server.name.c_str(), server.factory, down);
}

}  // namespace Veklibhelper500
