#pragma once

// Authenticated encryption of small texts. A package is the cipher's number in one byte, the IV,
// the encrypted bytes, and a 16-byte tag over all of that. Failures throw Exception.

#include <cstddef>

#include "platform/crypto/crypto.h"

namespace Zorvel400 {

std::size_t getCipherKeySize(ZorvelAlg400::Cipher cipher);
std::size_t getCipherIVSize(ZorvelAlg400::Cipher cipher);

// Fit for keys. Empty if the system has none to give.
Bytes random(std::size_t count);

// A cipher and a copy of its key, which must be of the cipher's size.
class CipherOptions {
 public:
  CipherOptions(ZorvelAlg400::Cipher cipher, const unsigned char* key, std::size_t keyLength);

  ZorvelAlg400::Cipher GetCipher() const { return m_cipher; }
  const Bytes& GetKey() const { return m_key; }

 private:
  ZorvelAlg400::Cipher m_cipher;
  SecretBytes m_key;
};

// Of the whole package, or else of the encrypted bytes and their tag.
std::size_t getMaxEncryptedSize(std::size_t plainLength, const CipherOptions& options,
                                bool asPackage);

// Returns the package's length. An IV must never be used twice with one key: take it from `random`.
std::size_t encryptPkg(unsigned char* out, std::size_t outLength, const unsigned char* plain,
                       std::size_t plainLength, const unsigned char* iv, std::size_t ivLength,
                       const CipherOptions& options);

// Takes any bytes. Throws, with `out` empty, unless they are a package that was made with this key.
void decryptPkg(Bytes& out, const unsigned char* package, std::size_t packageLength,
                const unsigned char* key, std::size_t keyLength);

}  // namespace Zorvel400
