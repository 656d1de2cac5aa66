#include "vekframework/ConfChannelService.h"

#include <mutex>

#include "platform/base/critical_section.h"
#include "platform/base/trace.h"
#include "platform/crypto/key_agreement.h"
#include "vekframework/channel/channel_terms.h"
#include "vekframework/channel/conf_channel_proxy.h"
#include "vekframework/core/framework_errors.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "ConfChannelService";

constexpr STimeSpan kChannelLifetime = STimeSpan::FromSeconds(3600);

// Guards `s_cached`. Never held during a call or a computation.
constinit CS_Wrapper g_cacheLock;

}  // namespace

ZQMap<SWCharString, ConfChannel> ConfChannelService::s_cached;

ConfChannelService::ConfChannelService() = default;
ConfChannelService::ConfChannelService(const ConfChannelService&) = default;
ConfChannelService& ConfChannelService::operator=(const ConfChannelService&) = default;
ConfChannelService::~ConfChannelService() = default;

void ConfChannelService::initialize(const SWCharString& dxn, const SWCharString& cluster,
                                    bool allowStandIn) {
  m_dxn = dxn;
  m_cluster = cluster;
  m_allowsStandIn = allowStandIn;
}

void ConfChannelService::establishChannel(std::int64_t& id, Key& key) {
  if (checkCache(id, key)) return;

  ensureService();
  try {
    AgreeKey(id, key);
  } catch (const VEKFrameworkException&) {
    m_service = nullptr;
    VEK_TRACE("Unable to connect to the DXN...");
    throw;
  } catch (const Zorvel400::Exception& failure) {
    VEK_ASSERT(false, failure.what());
    ThrowNoChannel(m_dxn);
  }
  updateCache(id, key);
}

void ConfChannelService::AgreeKey(std::int64_t& id, Key& key) {
  Zorvel400::DHKeyAgree agreement(kChannelPrimeBits, kChannelSubgroupBits);
  agreement.init(true);

  Zorvel400::Bytes parameters, publicKey, partyId;
  agreement.getSharedParameters(parameters);
  agreement.getPublicKey(publicKey);
  agreement.getPartyID(partyId);

  OBSeqVar<VEK_SeqOctet> serverKey, serverId;
  m_service->Create(VEK_SeqOctet(parameters), VEK_SeqOctet(publicKey), VEK_SeqOctet(partyId),
                    serverKey.out(), serverId.out(), id);
  agreement.getCipherKey(key, kChannelCipher, serverKey->data(), serverKey->length(),
                         serverId->data(), serverId->length());
}

void ConfChannelService::ensureService() {
  if (m_service) return;
  m_service = NewCounted<VEKSERVICES_NAMESPACE::VEK_VEKcc_ConfChannel_Service>(
      m_dxn, m_dxn, m_cluster, SWCharString(), SWCharString(), m_allowsStandIn);
  m_dxn = m_service->BoundDXN();
}

bool ConfChannelService::checkCache(std::int64_t& id, Key& key) {
  const std::lock_guard guard(g_cacheLock);
  const auto found = s_cached.find(m_dxn);
  if (found == s_cached.end()) return false;

  const ConfChannel& channel = found->second;
  if (SDateTime::GetCurrentDateTime() - channel.created > kChannelLifetime) {
    s_cached.erase(found);
    return false;
  }
  id = channel.id;
  Zorvel400::Wipe(key);
  key = channel.key;
  return true;
}

void ConfChannelService::updateCache(std::int64_t id, const Key& key) {
  ConfChannel channel{id, key, SDateTime::GetCurrentDateTime()};
  const std::lock_guard guard(g_cacheLock);
  s_cached[m_dxn] = std::move(channel);
}

void ConfChannelService::cleanUpCache() {
  const std::lock_guard guard(g_cacheLock);
  s_cached.erase(m_dxn);
}

void ThrowNoChannel(const SWCharString& server) {
  throw VEKFrameworkException(
      VEKFrameworkException::NULL_SERVICE, u"Failed to get the confidential service",
      FrameworkText::kNullService, NativeChar_Services::VEKcc_IConfChannel, server.c_str());
}

}  // namespace Veklibhelper500
