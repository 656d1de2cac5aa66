#include "vekframework/FailoverLogonService.h"

#include "idl/VEKs.h"
#include "platform/base/trace.h"
#include "platform/base/uri.h"
#include "vekframework/ConfChannelHelper.h"
#include "vekframework/ServerSpec.h"
#include "vekframework/ServiceMgrFactory.h"
#include "vekframework/VEKFrameworkException.h"
#include "vekframework/channel/channel_terms.h"
#include "vekframework/channel/session_relogon.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/core/session_id_mask.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/property_names.h"
#include "veklibhelper/propwireob.h"
#include "veklibhelper/service_names.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "FailoverLogonService";

constexpr CORBA_Long kClientVersion = 1400;

// How often a new channel is made for a central server that does not know the last one.
constexpr int kChannelRetries = 5;

// What a central server has granted.
struct Grant {
  SWCharString sessionId;
  SWCharString failoverToken;
};

// One request to one central server. What it has learnt stays for the handling of its failure.
class Attempt {
 public:
  explicit Attempt(const SWCharString& dxn)
      : m_spec(NewCounted<ServerSpec>(dxn, ServerKinds::DXN, dxn)) {}

  Grant Run(const SWCharString& secret, bool allowStandIn) {
    const OBObjVar<VEK_VEKs_LogonEx5> logon = ReachLogon();
    OpenChannel(allowStandIn);

    VEK_VEKs_Buffer clientInfo, request;
    ConfChannelHelper::encrypt(m_key, SAnsiString(), clientInfo);
    ConfChannelHelper::encrypt(m_key, secret, request);

    VEK_TRACE("FailoverLogonService: logon with token");
    OBSeqVar<VEK_VEKs_Buffer> reply;
    const VEK_VEKs_STATUS status =
        logon->LogonWithTokenEx5(kClientVersion, clientInfo, request, m_channelId, reply.out());
    if (!VEK_ASSERT(status == VEK_VEKs_S_GRANTED)) Fail();
    return ReadGrant(*reply);
  }

  void DropChannel() const {
    if (m_channel) m_channel->cleanUpCache();
  }

  SWCharString ServerName() const { return m_spec->getName(); }

  [[noreturn]] void Fail(const auto&... cause) const {
    throw VEKFrameworkException(VEKFrameworkException::SESSION_FAILURE, kRelogonFailed,
                                FrameworkText::kSessionExpired, cause..., ServerName().c_str());
  }

 private:
  OBObjVar<VEK_VEKs_LogonEx5> ReachLogon() {
    VEK_TRACE("logonWithToken(): Getting unmanaged logon service");
    CORBA_Object_var object;
    if (const auto manager = ServiceMgrFactory::getServiceMgr()) {
      object = manager->getUnmanagedService(NativeChar_Services::VEKs_ILogon, m_spec, {});
    }
    OBObjVar<VEK_VEKs_LogonEx5> logon = VEK_VEKs_LogonEx5::_narrow(object);
    if (!logon) ThrowNotNarrowed(NativeChar_Services::VEKs_ILogon, ServerName().c_str());
    return logon;
  }

  void OpenChannel(bool allowStandIn) {
    VEK_TRACE("FailoverLogonService: getting confidential channel service");
    m_channel = ConfChannelHelper::establishConfidentialChannel(m_spec->getDXN(), {}, m_channelId,
                                                                m_key, allowStandIn);
    if (!m_channel) ThrowNoChannel(ServerName());
  }

  Grant ReadGrant(const VEK_VEKs_Buffer& reply) const {
    SAnsiString text;
    ConfChannelHelper::decrypt(m_key, reply, text);
    const auto bag = NewCounted<CPropWireObject>();
    bag->Set(SAsciiString(text.view()));

    Grant grant;
    bag->GetPropString(PropId::ZQ_SESSIONID, grant.sessionId);
    bag->GetPropString(PropId::ZQ_FAILOVER_TOKEN, grant.failoverToken);
    if (grant.sessionId.empty()) Fail();
    return grant;
  }

  ServerSpecPtr m_spec;
  CSmartRefCountPtr<ConfChannelService> m_channel;
  std::int64_t m_channelId = 0;
  Zorvel400::SecretBytes m_key;
};

Grant RequestSession(const SWCharString& dxn, const SWCharString& secret) {
  for (int retries = 0;; ++retries) {
    Attempt attempt(dxn);
    try {
      // A server that has rejected one channel would reject all that another member gives.
      return attempt.Run(secret, retries == 0);
    } catch (const VEK_vek_abuse& refusal) {
      VEK_TRACE("LogonWithToken(): Failed to relogon, dxn=%1, details=%2, errorCode=%3", dxn,
                refusal.details.view(), refusal.errCode);

      // Only the session knows which other central servers to ask.
      if (refusal.errCode == kRelogonRedirected) throw;
      if (refusal.errCode != VEK_VEKs_E_UNKNOWN_CHANNEL || retries >= kChannelRetries) {
        attempt.Fail(refusal);
      }

      // The central server has been restarted, has let the channel lapse, or never had it.
      VEK_TRACE(
          "logonWithToken(): Got invalid confidential channel id. numRetries=%1.  Failed to "
          "relogon, dxn=%2, errorCode=%3",
          retries, dxn, refusal.errCode);
      attempt.DropChannel();
    } catch (const CORBA_SystemException& failure) {
      // Misspelt on purpose: keep it as it is.
      VEK_TRACE("logonWithToken(): SystemExeption Failed to relogon, dxn=%1, reason=%2", dxn,
                failure.reason());
      ThrowRelogonFailure(failure, attempt.ServerName());
    } catch (const Zorvel400::Exception&) {
      // A key that the two sides do not share would spoil every relogon of the next hour.
      attempt.DropChannel();
      attempt.Fail();
    }
  }
}

class SessionRelogon : public IRelogon {
 public:
  void logonWithToken(const Text& dxn, const Text& token, Text& uri, Text& newToken) override {
    NewCounted<FailoverLogonService>()->logonWithToken(dxn, token, uri, newToken);
  }
};

}  // namespace

RelogonPtr MakeSessionRelogon() { return NewCounted<SessionRelogon>(); }

void FailoverLogonService::logonWithToken(const Text& dxn, const Text& token, Text& uri,
                                          Text& newToken) {
  VEK_TRACE("enter: logonWithToken()");
  VEK_TRACE("logonWithToken(): dxn=%1, uri=%2", dxn, MaskSessionId(uri));
  const std::size_t atSign = token.find(u'@');
  if (!VEK_ASSERT(atSign != Text::npos, "Invalid token")) return;

  Text lostSessionId;
  ZQUri(uri).GetComponent(WP_SESSIONID_T, lostSessionId);
  const Grant grant =
      RequestSession(dxn, token.substr(atSign + 1) + kRelogonMarker + lostSessionId);

  ZQUri newUri = ZQUri::ForHost(dxn);
  newUri.SetComponent(WP_SESSIONID_T, grant.sessionId);
  uri = newUri.toString();
  newToken = dxn + u'@' + grant.failoverToken;
  VEK_TRACE("new uri = %1", MaskSessionId(uri));
  VEK_TRACE("exit: logonWithToken()");
}

}  // namespace Veklibhelper500
