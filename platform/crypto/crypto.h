#pragma once

// What the ciphers and the key agreement share. Nothing in this layer has process-wide state.

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "platform/base/export.h"

namespace ZorvelAlg400 {

enum Cipher { kAes256Gcm = 0 };

}  // namespace ZorvelAlg400

namespace Zorvel400 {

// Every failure of this layer. Its text never holds a secret.
class VEK_API Exception : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
  ~Exception() override;
};

using Bytes = std::vector<unsigned char>;

// Overwrites all that `bytes` has room for, and empties it.
VEK_API void Wipe(Bytes& bytes) noexcept;

// Bytes that are wiped when they go or are assigned to. Growing them leaves a copy behind.
class SecretBytes : public Bytes {
 public:
  using Bytes::Bytes;
  SecretBytes(const Bytes& other) : Bytes(other) {}
  SecretBytes(const SecretBytes&) = default;
  SecretBytes(SecretBytes&&) = default;
  ~SecretBytes() { Wipe(*this); }

  SecretBytes& operator=(SecretBytes other) noexcept {
    swap(other);
    return *this;
  }
};

}  // namespace Zorvel400
