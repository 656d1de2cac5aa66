#pragma once

// A key that this process shares with a central server, for the secrets of a relogon. It keeps out
// a listener; only TLS tells who the other side is.

#include <cstdint>
#include <vector>

#include "platform/base/containers.h"
#include "platform/base/date_time.h"
#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"
#include "platform/crypto/crypto.h"

namespace VEKSERVICES_NAMESPACE {
class VEK_VEKcc_ConfChannel_Service;
}

namespace Veklibhelper500 {

struct ConfChannel {
  std::int64_t id = 0;
  Zorvel400::SecretBytes key;
  Nimbra500::SDateTime created;
};

// Makes channels to one central server. Each object is for one thread at a time; copies share their
// proxy, and all objects share the process's cache.
class VEK_API ConfChannelService : public Nimbra500::CRefCount {
 public:
  using Key = std::vector<unsigned char>;

  ConfChannelService();
  ConfChannelService(const ConfChannelService& other);
  ConfChannelService& operator=(const ConfChannelService& other);
  ~ConfChannelService() override;

  // With `allowStandIn`, another member of the cluster is asked if `dxn` is not known to be up.
  void initialize(const Nimbra500::SWCharString& dxn, const Nimbra500::SWCharString& cluster,
                  bool allowStandIn = true);

  // The channel that was agreed with the central server within the last hour, or else a new one.
  // If another member of the cluster stands in, the channel is with that one, and so is this object
  // from then on. The key is the caller's to wipe.
  //
  // Throws what the manager and the proxy throw, and NULL_SERVICE if no key can be agreed.
  void establishChannel(std::int64_t& id, Key& key);

  // For when the central server no longer knows the channel.
  void cleanUpCache();

 private:
  bool checkCache(std::int64_t& id, Key& key);
  void updateCache(std::int64_t id, const Key& key);
  void ensureService();
  void AgreeKey(std::int64_t& id, Key& key);

  static Nimbra500::ZQMap<Nimbra500::SWCharString, ConfChannel> s_cached;

  Nimbra500::CSmartRefCountPtr<VEKSERVICES_NAMESPACE::VEK_VEKcc_ConfChannel_Service> m_service;
  Nimbra500::SWCharString m_dxn;
  Nimbra500::SWCharString m_cluster;
  bool m_allowsStandIn = true;
};

}  // namespace Veklibhelper500
