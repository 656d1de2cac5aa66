/*
 * Agrees on a cipher key with a peer by Diffie-Hellman and HKDF. `init` has to come first, as it
 * makes the key pair and party id that the other methods use; until then KeyPair throws. Each side
 * sends its public key and party id, and getCipherKey checks the peer's, computes the shared
 * secret and derives the key from it and a transcript of both sides. One side must be the
 * initiator and the other not, or their transcripts and keys differ.
 */
#include "platform/crypto/key_agreement.h"

#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/kdf.h>

#include <algorithm>
#include <span>

#include "platform/crypto/cipher.h"
#include "platform/crypto/internal/openssl.h"

namespace Zorvel400 {
namespace {

constexpr std::size_t kPartyIdSize = 16;

struct Group {
  int primeBits;
  int subgroupBits;
  const char* name;
};

constexpr Group kGroups[] = {
    {1024, 160, "dh_1024_160"},
    {2048, 224, "dh_2048_224"},
    {2048, 256, "dh_2048_256"},
};

using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using KeyContext = Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using ByteSpan = std::span<const unsigned char>;

// Both sizes must match one row: 2048 and 224 give "dh_2048_224", while 2048 and 160 throw.
const char* GroupOf(int primeBits, int subgroupBits) {
  for (const Group& group : kGroups) {
    if (group.primeBits == primeBits && group.subgroupBits == subgroupBits) return group.name;
  }
  throw Exception("There is no group of these sizes");
}

KeyContext ContextOf(EVP_PKEY* key) {
  KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  Require(context != nullptr, "The key cannot be used");
  return context;
}

// Takes over what OpenSSL has allocated.
Bytes Adopt(unsigned char* bytes, std::ptrdiff_t length) {
  // Frees the buffer on every way out, a throw included. OPENSSL_free is a macro, so a lambda has
  // to wrap it.
  const Owned<unsigned char, [](void* memory) { OPENSSL_free(memory); }> owner(bytes);
  Require(length > 0, "The key cannot be encoded");
  return Bytes(bytes, bytes + length);
}

// A value outside the subgroup would force the secret into a few known ones.
Key CheckedPeerKey(EVP_PKEY* own, ByteSpan encoded) {
  Key peer(EVP_PKEY_new());
  // The steps depend on their order. The peer key first takes the group from our own key, then the
  // encoded value is set in that group, and only then can it be checked. The encoding must have
  // the prime's full length, 256 bytes for 2048 bits.
  Require(peer && encoded.size() == static_cast<std::size_t>(EVP_PKEY_get_size(own)) &&
              EVP_PKEY_copy_parameters(peer.get(), own) == 1 &&
              EVP_PKEY_set1_encoded_public_key(peer.get(), encoded.data(), encoded.size()) == 1 &&
              EVP_PKEY_public_check(ContextOf(peer.get()).get()) == 1,
          "The peer's public key is not valid");
  return peer;
}

SecretBytes SharedSecret(EVP_PKEY* own, EVP_PKEY* peer) {
  const KeyContext context = ContextOf(own);
  std::size_t length = EVP_PKEY_get_size(own);
  SecretBytes secret(length);
  // Padding keeps the secret's leading zeros, so it fills the whole buffer. Without it `length`
  // could come back smaller than the vector, whose size is what DeriveKey uses.
  Require(EVP_PKEY_derive_init(context.get()) == 1 &&
              EVP_PKEY_CTX_set_dh_pad(context.get(), 1) == 1 &&
              EVP_PKEY_derive_set_peer(context.get(), peer) == 1 &&
              EVP_PKEY_derive(context.get(), secret.data(), &length) == 1,
          "The key agreement failed");
  return secret;
}

SecretBytes DeriveKey(Bytes& secret, Bytes& transcript, std::size_t size) {
  char digest[] = "SHA256";
  // The parameters only point at the digest name, secret and transcript, which must outlive the
  // derivation. OpenSSL takes these pointers as non-const, hence the array and the non-const
  // references.
  const OSSL_PARAM parameters[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, secret.data(), secret.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, transcript.data(), transcript.size()),
      OSSL_PARAM_construct_end()};
  const Owned<EVP_KDF, EVP_KDF_free> hkdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  const Owned<EVP_KDF_CTX, EVP_KDF_CTX_free> context(EVP_KDF_CTX_new(hkdf.get()));
  SecretBytes key(size);
  Require(context && EVP_KDF_derive(context.get(), key.data(), size, parameters) == 1,
          "The key derivation failed");
  return key;
}

}  // namespace

DHKeyAgree::DHKeyAgree(int primeBits, int subgroupBits)
    : m_group(GroupOf(primeBits, subgroupBits)) {}

void DHKeyAgree::init(bool isInitiator) {
  // Dropping the old pair first means that a failed `init` leaves the object uninitialised, and
  // not with an old key beside a new role and party id.
  m_keyPair.reset();
  m_isInitiator = isInitiator;
  m_partyId = random(kPartyIdSize);

  const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "DHX", nullptr));
  EVP_PKEY* made = nullptr;
  // An empty party id means that `random` failed. The group name can be set only after
  // keygen_init, and must be set before the key is generated.
  Require(!m_partyId.empty() && context && EVP_PKEY_keygen_init(context.get()) == 1 &&
              EVP_PKEY_CTX_set_group_name(context.get(), m_group) == 1 &&
              EVP_PKEY_generate(context.get(), &made) == 1,
          "No key pair could be made");
  m_keyPair = Key(made);
}

void DHKeyAgree::getSharedParameters(Bytes& out) const {
  // A null pointer asks OpenSSL to allocate the buffer, which Adopt then frees.
  unsigned char* encoded = nullptr;
  const int length = i2d_KeyParams(KeyPair(), &encoded);
  out = Adopt(encoded, length);
}

void DHKeyAgree::getPublicKey(Bytes& out) const {
  unsigned char* encoded = nullptr;
  const std::size_t length = EVP_PKEY_get1_encoded_public_key(KeyPair(), &encoded);
  out = Adopt(encoded, static_cast<std::ptrdiff_t>(length));
}

void DHKeyAgree::getPartyID(Bytes& out) const {
  // Called for its check alone, so that no party id is given out before `init` has succeeded.
  KeyPair();
  out = m_partyId;
}

void DHKeyAgree::CheckSharedParameters(const unsigned char* parameters, std::size_t length) const {
  Bytes own;
  getSharedParameters(own);
  // Compares the encodings byte for byte, so the same group encoded in another way is refused too.
  if (!std::ranges::equal(own, ByteSpan(parameters, length))) {
    throw Exception("The peer uses another group");
  }
}

void DHKeyAgree::getCipherKey(Bytes& key, ZorvelAlg400::Cipher cipher,
                              const unsigned char* peerPublicKey, std::size_t peerPublicKeyLength,
                              const unsigned char* peerPartyId,
                              std::size_t peerPartyIdLength) const {
  // Empties `key` before anything can throw, so a failed call leaves no earlier key in it. The
  // peer's data must not lie inside `key`.
  Wipe(key);
  if (peerPartyIdLength != kPartyIdSize) throw Exception("The peer's party id is not valid");
  const Key peer = CheckedPeerKey(KeyPair(), {peerPublicKey, peerPublicKeyLength});
  SecretBytes secret = SharedSecret(KeyPair(), peer.get());

  // Each side's public key and party id, the initiator's first.
  Bytes transcript;
  getPublicKey(transcript);
  transcript.insert(transcript.end(), m_partyId.begin(), m_partyId.end());
  Bytes peers(peerPublicKey, peerPublicKey + peerPublicKeyLength);
  peers.insert(peers.end(), peerPartyId, peerPartyId + peerPartyIdLength);
  // Both sides must build the same bytes. With initiator A and responder B, A starts from its own
  // part and appends B's, while B starts from its own and puts A's in front, so both get A then B.
  // For a 2048-bit prime each part has 256 + 16 = 272 bytes.
  transcript.insert(m_isInitiator ? transcript.end() : transcript.begin(), peers.begin(),
                    peers.end());

  // The swap moves the key out without a copy.
  DeriveKey(secret, transcript, getCipherKeySize(cipher)).swap(key);
}

EVP_PKEY* DHKeyAgree::KeyPair() const {
  if (!m_keyPair) throw Exception("The key agreement has not been initialised");
  return m_keyPair.get();
}

}  // namespace Zorvel400
