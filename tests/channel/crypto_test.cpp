/*
 * Tests the Diffie-Hellman key agreement and the AES-256-GCM package for which it makes keys. A
 * Party does one side's preparation in its constructor, and KeyWith then combines its private
 * value with the public key and id of the other side. The agreement tests compare the keys of two
 * such sides and feed in values that must be refused. The package test encrypts a known text, then
 * alters and shortens the result at each position.
 */
#include <gmock/gmock.h>

#include "platform/crypto/cipher.h"
#include "platform/crypto/key_agreement.h"

namespace Zorvel400 {
namespace {

using ZorvelAlg400::kAes256Gcm;

Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  // Takes two digits for a byte, so their number must be even.
  for (; !hex.empty(); hex.remove_prefix(2)) {
    bytes.push_back(std::stoi(std::string(hex.substr(0, 2)), nullptr, 16));
  }
  return bytes;
}

struct Party {
  explicit Party(bool isInitiator, int primeBits = 1024, int subgroupBits = 160)
      : agreement(primeBits, subgroupBits) {
    // Has to come first: without init, getPublicKey throws, as a test below checks.
    agreement.init(isInitiator);
    agreement.getSharedParameters(parameters);
    agreement.getPublicKey(publicKey);
    agreement.getPartyID(id);
  }

  Bytes KeyWith(const Bytes& peerKey, const Bytes& peerId) const {
    Bytes key;
    agreement.getCipherKey(key, kAes256Gcm, peerKey.data(), peerKey.size(), peerId.data(),
                           peerId.size());
    return key;
  }

  DHKeyAgree agreement;
  Bytes parameters, publicKey, id;
};

// Often enough to meet a public value or a secret that begins with a zero byte.
TEST(KeyAgreement, BothSidesGetTheSameFreshKey) {
  std::set<Bytes> keys;
  for (int i = 0; i < 300; ++i) {
    const Party client(true), server(false);
    const Bytes key = client.KeyWith(server.publicKey, server.id);
    ASSERT_EQ(key, server.KeyWith(client.publicKey, client.id));
    ASSERT_EQ(key.size(), 32u);
    // The insertion fails if a key from an earlier round turns up again.
    ASSERT_TRUE(keys.insert(key).second);
    // The same public key with another id gives another key, so the id takes part in deriving it.
    ASSERT_NE(key, client.KeyWith(server.publicKey, client.id));
  }
}

TEST(KeyAgreement, ThePeersValuesAreChecked) {
  const Party client(true), server(false), stranger(true, 2048, 224);
  const auto number = [](unsigned char value) {
    // 128 bytes are the 1024 bits of the prime, with the most significant byte first.
    Bytes bytes(128);
    bytes.back() = value;
    return bytes;
  };
  // The prime follows the headers of the sequence and of its own integer, and a sign byte.
  const Bytes prime(client.parameters.begin() + 8, client.parameters.begin() + 8 + 128);
  // These two checks make sure that the slice taken above is the prime. Its last byte is 0x71, so
  // taking one away gives 0x70 without a borrow.
  ASSERT_THAT(prime, testing::Contains(0xB1));
  ASSERT_EQ(prime.back(), 0x71);
  Bytes minusOne = prime;
  --minusOne.back();

  // With 0, 1, the prime or the prime less one as public key, the secret could only be 0, 1 or the
  // prime less one, whatever the private value. The stranger's key belongs to a group of 2048
  // bits.
  for (const Bytes& key :
       {number(0), number(1), number(2), minusOne, prime, Bytes(), stranger.publicKey}) {
    EXPECT_THROW(client.KeyWith(key, server.id), Exception);
  }
  EXPECT_THROW(client.KeyWith(server.publicKey, {}), Exception);

  // The same parameters pass, which shows as no exception; those of another group do not.
  server.agreement.CheckSharedParameters(client.parameters.data(), client.parameters.size());
  EXPECT_THROW(server.agreement.CheckSharedParameters(stranger.parameters.data(),
                                                      stranger.parameters.size()),
               Exception);

  Bytes out;
  EXPECT_THROW(DHKeyAgree(1024, 160).getPublicKey(out), Exception);
  EXPECT_THROW(DHKeyAgree(512, 160), Exception);
}

// A zero key, IV and text, for which the encrypted bytes are a published vector of AES-256-GCM.
TEST(Package, HoldsTheCipherTheIvAndTheTextAndNoChangeGoesUnnoticed) {
  const Bytes key(32), iv(12), plain(16);
  const CipherOptions options(kAes256Gcm, key.data(), key.size());
  Bytes package(getMaxEncryptedSize(plain.size(), options, true));
  const auto encrypt = [&](std::size_t room, std::size_t ivSize) {
    return encryptPkg(package.data(), room, plain.data(), plain.size(), iv.data(), ivSize, options);
  };
  EXPECT_THROW(encrypt(package.size() - 1, 12), Exception);
  EXPECT_THROW(encrypt(package.size(), 11), Exception);
  // One byte for the cipher, 12 for the IV, 16 for the text and 16 for the authentication tag make
  // 45. The comparison below leaves out the tag, so it covers the first 29.
  ASSERT_EQ(encrypt(package.size(), 12), 45u);
  EXPECT_EQ(Bytes(package.begin(), package.end() - 16),
            FromHex("00000000000000000000000000cea7403d4d606b6e074ec5d3baf39d18"));

  Bytes out;
  const auto decrypt = [&](const Bytes& bytes, const Bytes& with) {
    decryptPkg(out, bytes.data(), bytes.size(), with.data(), with.size());
  };
  decrypt(package, key);
  EXPECT_EQ(out, plain);

  EXPECT_THROW(decrypt(package, Bytes(32, 1)), Exception);
  // The text of the successful call before must not remain after a failure.
  EXPECT_TRUE(out.empty());
  EXPECT_THROW(decrypt(package, Bytes(16)), Exception);
  // Covers a changed bit in the cipher byte, the IV, the text and the tag, and the lengths from 0
  // to 44.
  for (std::size_t i = 0; i < package.size(); ++i) {
    Bytes changed = package;
    changed[i] ^= 0x80;
    EXPECT_THROW(decrypt(changed, key), Exception) << i;
    EXPECT_THROW(decrypt(Bytes(package.begin(), package.begin() + i), key), Exception) << i;
  }
}

}  // namespace
}  // namespace Zorvel400
