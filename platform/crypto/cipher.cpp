/*
 * Seals and opens packages with AES-256-GCM through OpenSSL. Both directions run Transform, which
 * loads the key and IV and feeds the header and then the text, and end with Finish. They differ in
 * when they handle the tag: encryption can fetch it only after Finish, while decryption must
 * supply it before, because Finish is what checks it.
 */
#include "platform/crypto/cipher.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>

#include "platform/crypto/internal/openssl.h"

namespace Zorvel400 {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kIvSize = 12;
constexpr std::size_t kHeaderSize = 1 + kIvSize;
constexpr std::size_t kTagSize = 16;

using CipherContext = Owned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

enum Direction { kDecrypt = 0, kEncrypt = 1 };

void RequireKnown(int cipher) {
  if (cipher != ZorvelAlg400::kAes256Gcm) throw Exception("The cipher is unknown");
}

// Takes the IV from `header`, which the tag is to cover too, and turns `in` into `out`.
CipherContext Transform(Direction direction, const CipherOptions& options,
                        const unsigned char* header, const unsigned char* in, std::size_t length,
                        unsigned char* out) {
  CipherContext context(EVP_CIPHER_CTX_new());
  int written = 0;
  // A null output makes OpenSSL take the header as associated data, covered by the tag but not
  // encrypted. An empty text skips the second update, as its pointers may be null and a null
  // output would again mean associated data.
  Require(context &&
              EVP_CipherInit_ex2(context.get(), EVP_aes_256_gcm(), options.GetKey().data(),
                                 header + 1, direction, nullptr) == 1 &&
              EVP_CipherUpdate(context.get(), nullptr, &written, header, kHeaderSize) == 1 &&
              (length == 0 ||
               EVP_CipherUpdate(context.get(), out, &written, in, IntLength(length)) == 1),
          "The cipher failed");
  return context;
}

// GCM has no bytes left to write at the end, so `rest` is only a place to point at. When
// decrypting, false means that the tag does not match.
bool Finish(const CipherContext& context) {
  unsigned char rest[EVP_MAX_BLOCK_LENGTH];
  int written = 0;
  return EVP_CipherFinal_ex(context.get(), rest, &written) == 1;
}

}  // namespace

std::size_t getCipherKeySize(ZorvelAlg400::Cipher cipher) {
  RequireKnown(cipher);
  return kKeySize;
}

std::size_t getCipherIVSize(ZorvelAlg400::Cipher cipher) {
  RequireKnown(cipher);
  return kIvSize;
}

Bytes random(std::size_t count) {
  Bytes bytes(count);
  if (RAND_bytes_ex(nullptr, bytes.data(), count, 0) == 1) return bytes;
  // The empty result is the only report of failure, so OpenSSL's error must not stay queued for a
  // later call.
  ERR_clear_error();
  return {};
}

CipherOptions::CipherOptions(ZorvelAlg400::Cipher cipher, const unsigned char* key,
                             std::size_t keyLength)
    : m_cipher(cipher), m_key(key, key + keyLength) {
  // The key has been copied by now, so `key` must be readable for `keyLength` bytes even if that
  // length is wrong. The copy is wiped when this throws.
  if (keyLength != getCipherKeySize(cipher)) throw Exception("The key has the wrong length");
}

std::size_t getMaxEncryptedSize(std::size_t plainLength, const CipherOptions&, bool asPackage) {
  // A 5-byte text needs 13 + 5 + 16 = 34 bytes as a package and 21 otherwise.
  return (asPackage ? kHeaderSize : 0) + IntLength(plainLength) + kTagSize;
}

std::size_t encryptPkg(unsigned char* out, std::size_t outLength, const unsigned char* plain,
                       std::size_t plainLength, const unsigned char* iv, std::size_t ivLength,
                       const CipherOptions& options) {
  const std::size_t size = getMaxEncryptedSize(plainLength, options, true);
  if (outLength < size) throw Exception("The package does not fit");
  if (ivLength != kIvSize) throw Exception("The IV has the wrong length");

  // The header must be complete before Transform, which reads the IV from it and authenticates it.
  out[0] = static_cast<unsigned char>(options.GetCipher());
  std::copy_n(iv, kIvSize, out + 1);
  const CipherContext context =
      Transform(kEncrypt, options, out, plain, plainLength, out + kHeaderSize);
  Require(Finish(context) && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, kTagSize,
                                                 out + size - kTagSize) == 1,
          "The cipher gave no tag");
  return size;
}

void decryptPkg(Bytes& out, const unsigned char* package, std::size_t packageLength,
                const unsigned char* key, std::size_t keyLength) {
  // This comes before any check, so every failure leaves `out` empty. The package and key must
  // therefore not lie inside `out`.
  Wipe(out);
  // Keeps the subtraction below from wrapping. The shortest package has 29 bytes and holds an
  // empty text; one of 34 holds 5.
  if (packageLength < kHeaderSize + kTagSize) throw Exception("The package is too short");
  RequireKnown(package[0]);
  const CipherOptions options(ZorvelAlg400::kAes256Gcm, key, keyLength);

  // The text is decrypted before it is authenticated, so it stays in this self-wiping buffer until
  // Finish has succeeded.
  SecretBytes plain(packageLength - kHeaderSize - kTagSize);
  const CipherContext context =
      Transform(kDecrypt, options, package, package + kHeaderSize, plain.size(), plain.data());
  Bytes tag(package + packageLength - kTagSize, package + packageLength);
  Require(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, kTagSize, tag.data()) == 1 &&
              Finish(context),
          "The package is not authentic");
  out.swap(plain);
}

}  // namespace Zorvel400
