/*
 * Looks up one server's services in a cache, asks its factory for them, and lets a thread put a
 * private set in the place of a shared cache while it loads. LearningInto keeps that replacement
 * in two thread-local variables, which its constructor swaps and its destructor puts back. A scope
 * must therefore end on the thread that began it, inner scopes before outer ones.
 */
#include "vekframework/location/hosted_services.h"

#include <utility>

#include "platform/base/trace.h"
#include "vekframework/AbstractNewServerHandler.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/location/server_state.h"
#include "veklibhelper/property_ids.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

using namespace PropId;

constexpr char kTraceSource[] = "AbstractNewServerHandler";

thread_local const QBSet* t_learningFor = nullptr;
thread_local QBSetPtr t_learned;

}  // namespace

LearningInto::LearningInto(const QBSet* cache, QBSetPtr learned)
    : m_outerCache(std::exchange(t_learningFor, cache)),
      m_outerLearned(std::exchange(t_learned, std::move(learned))) {}

LearningInto::~LearningInto() {
  t_learningFor = m_outerCache;
  t_learned = std::move(m_outerLearned);
}

QBSetPtr LearningInto::For(const QBSet* cache) {
  // Outside a scope `t_learningFor` is null too, so the first test keeps a null `cache` from
  // counting as a match.
  return cache && cache == t_learningFor ? t_learned : nullptr;
}

BagSet ServicesOf(const QBSet& cache, const SWCharString& cluster, const SWCharString& server,
                  const std::optional<SWCharString>& service) {
  return MapOutOfMemory([&] {
    const QBQueryPtr query = MakeRef<QBQuery>();
    query->addTerm(ZQ_CLUSTER_NAME, cluster);
    query->addTerm(ZQ_SERVER, server);
    // An empty `service` still adds its term; a missing one alone leaves the query open to all
    // services.
    if (service) query->addTerm(ZQ_SERVICE, *service);
    BagSet found;
    cache.query(query, found);
    return found;
  });
}

void AskForServices(const BagPtr& server, const char* refusalFormat, const FactoryWork& work) {
  const SWCharString ior = ReadText(*server, ZQ_SERVER_IOR);
  VEK_TRACE("addServices(): ior = %1", ior);

  const auto outcome =
      CallFactory(ior, AbstractNewServerHandler::INITIAL_TIMEOUT_IN_MILLISECONDS, work);
  // A skipped call and one that ran out of time fall through both branches: neither shows anything
  // of the server, so its validity stays as it was.
  if (outcome.kind == FactoryOutcome::kRefused) {
    VEK_TRACE(refusalFormat, ReadText(*server, ZQ_NAME), ior, outcome.reason);
  } else if (outcome.kind == FactoryOutcome::kFailed) {
    VEK_TRACE("addServices(): server= %1, ior = %2, system exception: %3",
              ReadText(*server, ZQ_NAME), ior, outcome.reason);
    SetValidity(server, AbstractServerHandler::INVALID_FAILED);
  }
}

}  // namespace Veklibhelper500
