#pragma once

#include <cstddef>
#include <memory>

#include "platform/crypto/crypto.h"

struct evp_pkey_st;

namespace Zorvel400 {

// One side of one Diffie-Hellman exchange, for one thread. It keeps out a listener, but says
// nothing of who the other side is. Failures throw Exception.
//
// The initiator sends its shared parameters, public key and party id. The responder checks the
// first and answers with its own other two. Each then has the key from the peer's two values.
class DHKeyAgree {
 public:
  // The sizes, in bits, of the prime and of the subgroup choose one of the groups of RFC 5114:
  // 1024 and 160, 2048 and 224, or 2048 and 256.
  DHKeyAgree(int primeBits, int subgroupBits);

  // Makes a fresh key pair and party id. All other operations need them.
  void init(bool isInitiator);

  // The group in DER (X9.42), the public value as a big-endian number of the prime's length, and 16
  // random bytes.
  void getSharedParameters(Bytes& out) const;
  void getPublicKey(Bytes& out) const;
  void getPartyID(Bytes& out) const;

  // Throws unless the peer means this side's group.
  void CheckSharedParameters(const unsigned char* parameters, std::size_t length) const;

  // HKDF-SHA256 of the shared secret and both sides' values. Throws, with `key` empty, if the
  // peer's public key is not in the subgroup or a value has the wrong length.
  void getCipherKey(Bytes& key, ZorvelAlg400::Cipher cipher, const unsigned char* peerPublicKey,
                    std::size_t peerPublicKeyLength, const unsigned char* peerPartyId,
                    std::size_t peerPartyIdLength) const;

 private:
  evp_pkey_st* KeyPair() const;

  const char* m_group;
  bool m_isInitiator = false;
  std::shared_ptr<evp_pkey_st> m_keyPair;
  Bytes m_partyId;
};

}  // namespace Zorvel400
