// The central server's side of the confidential channel, and of a logon with a token.

#include "idl/VEKcc_skel.h"
#include "idl/VEKs_skel.h"
#include "platform/crypto/cipher.h"
#include "platform/crypto/key_agreement.h"
#include "support/cluster/server/servants.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/wireob.h"

using namespace Nimbra500;
using namespace Veklibhelper500;
using Zorvel400::Bytes;

namespace test_support {
namespace {

constexpr auto kCipher = ZorvelAlg400::kAes256Gcm;
constexpr CORBA_Long kClientVersion = 1400;

// Parts the token from the id of the session that it belongs to.
constexpr std::string_view kMarker = "SESSID";

// Draws a new IV for each package, since GCM must not use one twice with the same key.
Bytes Encrypt(const Bytes& key, std::string_view text) {
  const Bytes plain(text.begin(), text.end());
  const Bytes iv = Zorvel400::random(Zorvel400::getCipherIVSize(kCipher));
  const Zorvel400::CipherOptions options(kCipher, key.data(), key.size());
  Bytes package(getMaxEncryptedSize(plain.size(), options, true));
  encryptPkg(package.data(), package.size(), plain.data(), plain.size(), iv.data(), iv.size(),
             options);
  return package;
}

// Gets only the key, as the package itself carries whatever else decryption needs.
std::string Decrypt(const Bytes& key, const VEK_SeqOctet& package) {
  Bytes plain;
  Zorvel400::decryptPkg(plain, package.data(), package.length(), key.data(), key.size());
  return {plain.begin(), plain.end()};
}

// The server's half of a Diffie-Hellman exchange. A call makes its own agreement object, so
// channels do not share a key, and the result is kept in the logons for TokenLogon to find by
// channel id.
class ChannelMaker : public VEK_VEKcc_ConfChannel_skel {
 public:
  ChannelMaker(Script& script, Logons& logons) : m_script(script), m_logons(logons) {}

  void Create(const VEK_SeqOctet& parameters, const VEK_SeqOctet& clientKey,
              const VEK_SeqOctet& clientId, VEK_SeqOctet*& serverKey, VEK_SeqOctet*& serverId,
              CORBA_LongLong& channelId) override {
    const auto oddity = m_script.Enter("Create");
    Zorvel400::DHKeyAgree agreement(1024, 160);
    agreement.init(false);
    // The client brings the shared parameters, and they are checked before a key is derived from
    // its public key.
    agreement.CheckSharedParameters(parameters.data(), parameters.length());

    Bytes key, publicKey, partyId;
    agreement.getCipherKey(key, kCipher, clientKey.data(), clientKey.length(), clientId.data(),
                           clientId.length());
    agreement.getPublicKey(publicKey);
    agreement.getPartyID(partyId);
    // Flips one bit after the server has derived its own key. The channel is still stored with the
    // proper key, but the client is given a public key that does not belong to it.
    if (oddity == Fault::kGarbage) publicKey.back() ^= 1;

    serverKey = new VEK_SeqOctet(publicKey);
    serverId = new VEK_SeqOctet(partyId);
    channelId = m_logons.AddChannel(key);
  }

 private:
  Script& m_script;
  Logons& m_logons;
};

// Trades the token of an old session for a new session, with both request and reply encrypted
// under a key that ChannelMaker has stored.
class TokenLogon : public VEK_VEKs_LogonEx5_skel {
 public:
  TokenLogon(Script& script, Logons& logons) : m_script(script), m_logons(logons) {}

  VEK_VEKs_STATUS LogonWithTokenEx5(CORBA_Long clientVersion, const VEK_VEKs_Buffer& clientInfo,
                                    const VEK_VEKs_Buffer& package, CORBA_LongLong channelId,
                                    VEK_VEKs_Buffer*& sessionInfo) override {
    // Comes before the script, so a call refused here is not reported to it.
    if (clientVersion != kClientVersion || clientInfo.length() != 0) throw CORBA_BAD_PARAM();

    // The request is opened before the script is entered, because the script is given the old id
    // and the token. The refusals wait until after it, so a failing call is reported too; on an
    // unknown channel both words are empty.
    const std::optional<Bytes> key = m_logons.KeyOf(channelId);
    const std::string request = key ? Decrypt(*key, package) : "";
    // With the marker in between, "tok42SESSIDsid7" gives the token "tok42" and the old id "sid7".
    // Without a marker the whole request counts as the token and the old id is empty.
    const std::size_t marker = request.rfind(kMarker);
    const std::string token = request.substr(0, marker);
    const std::string oldId = marker == request.npos ? "" : request.substr(marker + kMarker.size());

    const auto oddity = m_script.Enter("LogonWithTokenEx5", {oldId, token});
    if (!key) ThrowAbuse(VEK_VEKs_E_UNKNOWN_CHANNEL, "unknown channel");
    // The check needs only the id, so the old session may have been forgotten or opened by another
    // server.
    if (token != Logons::TokenOf(oldId)) ThrowAbuse(kBadToken, "the token is not valid");

    Bytes reply = Encrypt(*key, NewSession(oddity).view());
    if (oddity == Fault::kGarbage) reply.back() ^= 1;
    sessionInfo = new VEK_VEKs_Buffer(reply);
    // Even a logon that is not granted carries a complete session info; the status alone tells the
    // client.
    return oddity == Fault::kNotGranted ? VEK_VEKs_S_STATUS_1 : VEK_VEKs_S_GRANTED;
  }

  void free() override { Dismiss(this); }

 private:
  // The session is opened in any case. An oddity leaves the id or the token out of the reply,
  // while the other one is still sent.
  SAsciiString NewSession(std::optional<Fault::Oddity> oddity) {
    const std::string id = m_logons.Open();
    CWireObject bag;
    if (oddity != Fault::kNoSessionId) bag.SetPropString(PropId::ZQ_SESSIONID, ToSWCharString(id));
    if (oddity != Fault::kNoToken) {
      bag.SetPropString(PropId::ZQ_FAILOVER_TOKEN, ToSWCharString(Logons::TokenOf(id)));
    }
    return bag.MakeURLA();
  }

  Script& m_script;
  Logons& m_logons;
};

}  // namespace

// The servant keeps references to the script and the logons, so both must outlive it.
CORBA_Object_var NewConfChannel(Script& script, Logons& logons) {
  return Employ(new ChannelMaker(script, logons));
}

CORBA_Object_var NewLogon(Script& script, Logons& logons) {
  return Employ(new TokenLogon(script, logons));
}

}  // namespace test_support
