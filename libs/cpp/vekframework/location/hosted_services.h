#pragma once

// What the handlers that know a server's services have in common.

#include <optional>
#include <utility>

#include "platform/base/string.h"
#include "vekframework/QBSet.h"
#include "vekframework/core/MRWLock.h"
#include "vekframework/location/server_calls.h"

namespace Veklibhelper500 {

// The bags in a cache of services for one server: all of them, or those of `service`. An empty
// cluster or server matches only itself.
BagSet ServicesOf(const QBSet& cache, const Nimbra500::SWCharString& cluster,
                  const Nimbra500::SWCharString& server,
                  const std::optional<Nimbra500::SWCharString>& service = std::nullopt);

// Runs `work` on the server's factory, and marks the server INVALID_FAILED if that cannot be
// reached. A refusal is only traced: the format gets the server's name, its IOR and the reason.
void AskForServices(const BagPtr& server, const char* refusalFormat, const FactoryWork& work);

// For the length of a scope, what the calling thread's `getServices` gives for the handlers of
// the service cache `cache`: the set in which a load learns one server's services. Scopes nest.
class LearningInto {
 public:
  LearningInto(const QBSet* cache, QBSetPtr learned);
  ~LearningInto();
  LearningInto(const LearningInto&) = delete;
  LearningInto& operator=(const LearningInto&) = delete;

  // The set that stands for `cache` on the calling thread, or null.
  static QBSetPtr For(const QBSet* cache);

 private:
  const QBSet* m_outerCache;
  QBSetPtr m_outerLearned;
};

// Runs `work`, a request to a server, within AwayFromLocks, with the caches seen as they are: what
// the request leads this thread to look up (a factory of this process serves it here) is no part
// of a load.
decltype(auto) AskAwayFromLoad(auto work) {
  const LearningInto none(nullptr, nullptr);
  return AwayFromLocks(std::move(work));
}

}  // namespace Veklibhelper500
