// The cache of the base handler: its look-ups and how it is filled. The choice among servers and
// the rules of validity are in server_selection.cpp.

#include "vekframework/AbstractServerHandler.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/trace.h"
#include "vekframework/VEKFrameworkException.h"
#include "vekframework/core/MRWLock.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/core/recovery.h"
#include "vekframework/location/server_news.h"
#include "vekframework/location/server_state.h"
#include "vekframework/query/QueryEngine.h"
#include "vekframework/query/QueryParser.h"
#include "veklibhelper/property_ids.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

using namespace PropId;

constexpr char kTraceSource[] = "AbstractServerHandler";

static_assert(AbstractServerHandler::GLT_NAME == ZQ_GLT_NAME &&
              AbstractServerHandler::SERVER_NAME == ZQ_SERVER &&
              AbstractServerHandler::SERVER_VALID == ZQ_SERVER_VALID &&
              AbstractServerHandler::SERVER_TIMESTAMP == ZQ_SERVER_TIMESTAMP &&
              AbstractServerHandler::ZQ_TIMESTAMP == ZQ_TIMESTAMP);

// A term for each of name, kind, dxn and cluster that the spec gives.
QBQueryPtr IdentityQuery(const ServerSpec& spec) {
  QBQuery::Terms terms = {{ZQ_SERVER, spec.getName()},
                          {ZQ_SERVER_KIND, spec.getKind()},
                          {ZQ_GLT_NAME, spec.getDXN()},
                          {ZQ_CLUSTER_NAME, spec.getCluster()}};
  std::erase_if(terms, [](const auto& term) { return term.second.empty(); });
  return MakeRef<QBQuery>(std::move(terms));
}

// What a load asks the directory for and where it caches the answer: two specs that agree on it
// make the same load.
SWCharString LoadKey(const ServerSpec& spec) {
  constexpr char16_t kSeparator = u'\x1f';
  SWCharString key;
  key << spec.getDXN() << kSeparator << spec.getCluster() << kSeparator << spec.getKind()
      << kSeparator << spec.getName() << kSeparator << spec.getGroupMode() << kSeparator
      << spec.getGroup() << kSeparator << spec.getCriteria();
  return key;
}

// For the length of a scope, the calling thread's `clearServerInfo` of `handler` replaces the
// entries of a server that a load is about to cache.
class ReplacingScope {
 public:
  explicit ReplacingScope(const AbstractServerHandler* handler)
      : m_outer(std::exchange(t_replacing, handler)) {}
  ~ReplacingScope() { t_replacing = m_outer; }
  ReplacingScope(const ReplacingScope&) = delete;
  ReplacingScope& operator=(const ReplacingScope&) = delete;

  static bool IsActive(const AbstractServerHandler* handler) { return t_replacing == handler; }

 private:
  static thread_local const AbstractServerHandler* t_replacing;
  const AbstractServerHandler* m_outer;
};

thread_local const AbstractServerHandler* ReplacingScope::t_replacing = nullptr;

// The spec of the entries that the fetched bag `server` replaces.
ServerSpecPtr EntriesSpec(const BagPtr& server, const SWCharString& kind) {
  return NewCounted<ServerSpec>(ReadText(*server, ZQ_SERVER), kind, ReadText(*server, ZQ_GLT_NAME),
                                ReadText(*server, ZQ_CLUSTER_NAME));
}

}  // namespace

AbstractServerHandler::AbstractServerHandler()
    : AbstractServerHandler(
          {ZQ_CLUSTER_NAME, ZQ_GLT_NAME, ZQ_SERVER, ZQ_NAME, ZQ_SERVER_KIND, ZQ_GROUP_ID},
          {defaultComparator, DXNComparator, defaultComparator, defaultComparator,
           defaultComparator, defaultComparator}) {}

AbstractServerHandler::AbstractServerHandler(const ZQArray<int>& indexes,
                                             const ZQArray<Comparator>& comparators) {
  VEK_ASSERT(indexes.GetSize() == comparators.GetSize(), "Length should be equal");
  m_servers = NewCounted<QBSet>(indexes, comparators);
  m_loads = MapOutOfMemory([] { return std::make_shared<SingleFlight>(); });
  m_news = MapOutOfMemory([] { return std::make_shared<ServerNews>(); });
  // Every look-up with `filterValid` goes on to read it.
  m_servers->PrefetchProperty(ZQ_SERVER_VALID);
}

AbstractServerHandler::AbstractServerHandler(const AbstractServerHandler& other)
    : IServerHandler(other),
      m_queryIDs(other.m_queryIDs),
      m_servers(other.m_servers),
      m_loads(other.m_loads),
      m_news(other.m_news),
      m_turns(other.CopyOfTurns()) {}

AbstractServerHandler& AbstractServerHandler::operator=(const AbstractServerHandler& other) {
  if (this == &other) return *this;
  auto turns = other.CopyOfTurns();
  m_queryIDs = other.m_queryIDs;
  m_servers = other.m_servers;
  m_loads = other.m_loads;
  m_news = other.m_news;
  const std::lock_guard guard(m_turnsLock);
  m_turns = std::move(turns);
  return *this;
}

AbstractServerHandler::~AbstractServerHandler() = default;

// ---- Indexes and the select list.

bool AbstractServerHandler::addIndexProperty(int id, Comparator comparator) {
  m_servers->addIndex(id, comparator);
  return true;
}

bool AbstractServerHandler::addIndexProperty(const Text& name, Comparator comparator) {
  return VEK_ASSERT(!name.empty(), "addIndexProperty - the property name is empty") &&
         addIndexProperty(CWireObject::LookupProperty(name), comparator);
}

bool AbstractServerHandler::addQueryProperty(const Text& name) {
  if (!VEK_ASSERT(!name.empty(), "addQueryProperty - the property name is empty")) return false;
  m_queryIDs << u", " << name;
  return true;
}

bool AbstractServerHandler::addQueryProperty(int id) {
  SWCharStringCI name;
  return VEK_ASSERT(CWireObject::LookupProperty(id, name),
                    "Failed to find the property name for property id: %1", id) &&
         addQueryProperty(name);
}

SWCharString AbstractServerHandler::getEffectiveQueryIDs(const ServerSpecPtr&) {
  return m_queryIDs;
}

// ---- Look-ups.

OperatorPtr AbstractServerHandler::getOperator(const Text& criteria) {
  OperatorPtr parsed;
  if (!criteria.empty()) {
    VEK_ASSERT(QueryParser::parse(criteria, parsed),
               "Failed to parse the criteria due to syntax error");
  }
  return parsed;
}

bool AbstractServerHandler::processCriteria(const ServerSpecPtr& spec, QBQueryPtr& query) {
  const Text criteria = spec->getCriteria();
  if (criteria.empty()) return true;

  OperatorPtr parsed = spec->getOperator();
  if (!parsed) {
    parsed = getOperator(criteria);
    if (!parsed) return false;
    spec->setOperator(parsed);
  }
  // Misspelt on purpose: keep it as it is.
  return VEK_ASSERT(QueryEngine::evaluate(parsed, query), "Failed to excute the parsing result");
}

QBQueryPtr AbstractServerHandler::buildServerQuery(const ServerSpecPtr& spec) {
  return MapOutOfMemory([&] {
    QBQueryPtr query = IdentityQuery(*spec);
    if (!spec->getName().empty()) return query;

    VEK_ASSERT(!spec->getKind().empty(), "queryServer(): either name or kind must be specified");
    if (spec->getGroupMode() != ServerSpec::GROUP_UNSPECIFIED) {
      query->addTerm(ZQ_GROUP_ID, spec->getGroup());
    }
    return query;
  });
}

bool AbstractServerHandler::QueryWithCriteria(const ServerSpecPtr& spec, QBQueryPtr query,
                                              BagSet& out) {
  if (processCriteria(spec, query)) return m_servers->query(query, out);
  // Without their term, every server would match.
  out.clear();
  return false;
}

bool AbstractServerHandler::queryServer(const ServerSpecPtr& spec, bool filterValid, BagSet& out) {
  const bool wantsAnother = spec->GetServerPreference() == ServerSpec::SERVER_UNPREFERRED;
  const ServerSpecPtr wanted = wantsAnother ? getClusterSpec(spec) : spec;
  if (!QueryWithCriteria(wanted, buildServerQuery(wanted), out)) return false;

  if (filterValid) filterServers(out, VALID);
  if (wantsAnother && !spec->getName().empty() && out.size() > 1) {
    filterServersByServerName(out, true, spec->getName());
  }
  return !out.empty();
}

bool AbstractServerHandler::queryCluster(const ServerSpecPtr& spec, bool filterValid, BagSet& out) {
  queryServer(getClusterSpec(spec), filterValid, out);
  return !out.empty();
}

bool AbstractServerHandler::getServerPropertyBag(const ServerSpecPtr& spec, BagSet& out) {
  return MapOutOfMemory([&] { return QueryWithCriteria(spec, IdentityQuery(*spec), out); });
}

bool AbstractServerHandler::query(const QBQuery::Terms& terms, BagSet& out) const {
  return m_servers->query(NewCounted<QBQuery>(terms), out);
}

void AbstractServerHandler::filterServers(BagSet& servers, int validity) {
  std::erase_if(servers, [=](const BagPtr& server) { return !HasValidity(server, validity); });
}

void AbstractServerHandler::filterServersByServerName(BagSet& servers, bool keepIfAll,
                                                      const Text& name) {
  const auto isUnwanted = [&](const BagPtr& server) {
    const auto itsName = FindText(*server, ZQ_SERVER);
    return !itsName || itsName->equalsNoCase(name);
  };
  if (keepIfAll && std::ranges::all_of(servers, isUnwanted)) return;
  std::erase_if(servers, isUnwanted);
}

// ---- Filling and clearing the cache.

BagArray AbstractServerHandler::FetchServers(const ServerSpecPtr& spec,
                                             const DirectoryPtr& directory) {
  BagArray servers;
  if (!directory) return servers;
  const Text selectList = getEffectiveQueryIDs(spec);
  AwayFromLocks([&] { directory->find(spec, TEMP_URI, selectList, 0, servers); });
  std::erase(servers, BagPtr());

  const std::int32_t now = CurrentStamp();
  for (const BagPtr& server : servers) {
    ReplaceProperty(*server, ZQ_SERVER_TIMESTAMP, now);
    ReplaceProperty(*server, ZQ_CLUSTER_NAME, spec->getCluster());
    ReplaceProperty(*server, ZQ_GLT_NAME, spec->getDXN());
    ReplaceProperty(*server, ZQ_SERVER, ReadText(*server, ZQ_NAME));
  }
  return servers;
}

void AbstractServerHandler::ClearOlderEntries(const BagPtr& server, const Text& kind) {
  // A spec without a name would stand for all servers of the kind.
  if (ReadText(*server, ZQ_SERVER).empty()) return;
  const ReplacingScope replacing(this);
  clearServerInfo(EntriesSpec(server, kind));
}

void AbstractServerHandler::LoadOnce(const ServerSpecPtr& spec, const std::function<void()>& load) {
  const SWCharString key = MapOutOfMemory([&] { return LoadKey(*spec); });
  if (m_loads->Run(key, load)) return;
  VEK_TRACE("buildServerInfo(): the load of %1 by another caller outlasts this one's time",
            spec->toString());
  // As a load of its own ends whose request to the directory lets the time-out pass.
  throw VEKFrameworkException(VEKFrameworkException::CORBA_SYSTEM_ERROR,
                              u"the time-out passed while another caller loaded the servers",
                              FrameworkText::kSystemException, spec->toString().c_str());
}

std::vector<LoadRow> AbstractServerHandler::FetchRows(const ServerSpecPtr& spec,
                                                      const DirectoryPtr& directory) {
  std::vector<LoadRow> rows;
  const BagArray fetched = FetchServers(spec, directory);
  MapOutOfMemory([&] {
    rows.reserve(fetched.size());
    for (const BagPtr& server : fetched) {
      LoadRow& row = rows.emplace_back(LoadRow{.server = server});
      row.key = ServerNews::KeyOf(ReadText(*server, ZQ_SERVER));
      row.judged = m_news->Of(row.key);
    }
  });
  return rows;
}

void AbstractServerHandler::PublishLoad(
    std::vector<LoadRow>& rows, const NewsStamp& asked,
    const std::function<bool(LoadRow& row, const ServerWord& newest)>& weigh,
    const std::function<void(const LoadRow& row)>& beforeAdding) {
  // All are weighed before any is cleared, and all are cleared before any is added: a server that
  // the batch names twice would else find its earlier row in the cache at its later one.
  std::vector<LoadRow*> kept;
  MapOutOfMemory([&] { kept.reserve(rows.size()); });
  for (LoadRow& row : rows) {
    const ServerWord newest = m_news->Of(row.key);
    if (newest.KeepsOut(asked)) {
      VEK_TRACE("buildServerInfo(): %1 was removed while the load was under way",
                ReadText(*row.server, ZQ_SERVER));
      continue;
    }
    if (weigh(row, newest)) kept.push_back(&row);
  }
  ZQSet<Text> names;
  std::vector<bool> mayRepeat;
  MapOutOfMemory([&] {
    mayRepeat.reserve(kept.size());
    for (const LoadRow* row : kept) {
      ClearOlderEntries(row->server, row->kind);
      mayRepeat.push_back(!names.insert(row->kind.lowerCased() + u"\x1f" + row->key).second);
    }
  });
  // Added in one run, with nothing made between, the index entries lie together: a look-up among
  // many servers touches fewer places in memory. A server that the batch names again replaces
  // the earlier row, as its own clearing would have.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const LoadRow& row = *kept[i];
    if (mayRepeat[i]) ClearOlderEntries(row.server, row.kind);
    if (beforeAdding) beforeAdding(row);
    VEK_TRACE("AbstractServerHandler: add server %1", ReadText(*row.server, ZQ_SERVER));
    addServer(row.server);
  }
}

void AbstractServerHandler::buildServerInfo(const ServerSpecPtr& spec, const Text&,
                                            DirectoryPtr& directory) {
  LoadOnce(spec, [&] {
    const ServerNews::Load load(*m_news);
    std::vector<LoadRow> rows = FetchRows(spec, directory);
    const std::int32_t now = CurrentStamp();
    ZQSet<Text> kindsThatRun;
    std::vector<LoadRow*> silent;
    for (LoadRow& row : rows) {
      const BagPtr& server = row.server;
      row.kind = ReadText(*server, ZQ_SERVER_KIND);
      row.runs = IsReportedAlive(server) && IsReportedEnabled(server);
      bool isValid = row.runs;
      // The central server may not have noticed a death yet, so its word does not end a failure.
      if (row.runs && row.judged.IsFailed()) {
        // A frozen process would let each probe wait for its whole time-out.
        if (row.judged.IsSilent(now, kCacheInterval / 2)) {
          MapOutOfMemory([&] { silent.push_back(&row); });
          isValid = false;
        } else {
          isValid = ProbeAndHear(server, row.key);
        }
      }
      SetValidity(server, !row.runs ? INVALID : isValid ? VALID : INVALID_FAILED);
      if (isValid) kindsThatRun.insert(row.kind.lowerCased());
    }
    // A silent server is left unprobed only while another of its kind can serve: the last ones
    // left may have woken up, and a probe is then the only way to learn it. The longest silent are
    // the likeliest to have woken, and once one of a kind answers, the others need not be asked.
    std::ranges::sort(silent, {}, [](const LoadRow* row) { return row->judged.Since(); });
    for (LoadRow* row : silent) {
      const Text kind = row->kind.lowerCased();
      if (kindsThatRun.contains(kind)) continue;
      if (ProbeAndHear(row->server, row->key)) kindsThatRun.insert(kind);
    }
    // The probes let the cache go while they wait, so the older entries stay until they have all
    // answered. What other threads heard meanwhile is weighed by when it was asked.
    PublishLoad(rows, load.Asked(),
                [](LoadRow& row, const ServerWord& newest) {
                  if (row.runs) SetValidity(row.server, newest.IsFailed() ? INVALID_FAILED : VALID);
                  return true;
                },
                {});
  });
}

void AbstractServerHandler::buildClusterInfo(const ServerSpecPtr& spec, const Text& uri,
                                             DirectoryPtr& directory) {
  buildServerInfo(getClusterSpec(spec), uri, directory);
}

void AbstractServerHandler::addServer(const BagPtr& server) { m_servers->add(server); }

void AbstractServerHandler::clearServerInfo(const ServerSpecPtr& spec) {
  BagSet servers;
  if (!getServerPropertyBag(spec, servers)) servers.clear();
  // A load's own replacement of a server's entries is no drop: its rows are as old as the load.
  if (!ReplacingScope::IsActive(this)) {
    m_news->HearDropped(ServerNews::KeyOf(spec->getName()));
    for (const BagPtr& server : servers) {
      m_news->HearDropped(ServerNews::KeyOf(ReadText(*server, ZQ_SERVER)));
    }
  }
  if (!servers.empty()) m_servers->removeAll(servers);
}

// ---- Specs.

ServerSpecPtr AbstractServerHandler::getClusterSpec(const ServerSpecPtr& spec) {
  ServerSpecPtr unnamed = NewCounted<ServerSpec>(*spec);
  unnamed->setName(ServerSpec::UNSPECIFIED);
  return unnamed;
}

bool AbstractServerHandler::serversSpec(const ServerSpecPtr& spec, const Text&, const DirectoryPtr&,
                                        ZQArray<ServerSpecPtr>& out) {
  if (spec->getGroupMode() != ServerSpec::GROUP_PREFERRED) return false;
  MapOutOfMemory([&] {
    out.push_back(MakeRef<ServerSpec>(*spec));
    out.back()->setGroupMode(ServerSpec::GROUP_UNSPECIFIED);
  });
  return true;
}

void AbstractServerHandler::fillServerSpec(const BagPtr& server, ServerSpecPtr& spec) {
  spec->setName(ReadText(*server, ZQ_SERVER));
  if (spec->getKind().empty()) spec->setKind(ReadText(*server, ZQ_SERVER_KIND));
  spec->setCluster(ReadText(*server, ZQ_CLUSTER_NAME));
  spec->setDXN(ReadText(*server, ZQ_GLT_NAME));
}

bool AbstractServerHandler::getServerIOR(const BagPtr& server, const ServerSpecPtr&, Text& ior) {
  int flags = 0;
  return VEK_ASSERT(server->GetProperty(ZQ_SERVER_IOR, ior, flags), "Failed to get the server IOR");
}

}  // namespace Veklibhelper500
