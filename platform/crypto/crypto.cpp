/*
 * Wipes buffers, turns OpenSSL failures into exceptions and narrows lengths for the rest of the
 * layer.
 */
#include "platform/crypto/crypto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <string>
#include <utility>

#include "platform/crypto/internal/openssl.h"

namespace Zorvel400 {

Exception::~Exception() = default;

void Wipe(Bytes& bytes) noexcept {
  // Growing to the capacity reaches bytes left behind by a longer earlier content, and never
  // reallocates.
  bytes.resize(bytes.capacity());
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  bytes.clear();
}

void Require(bool succeeded, const char* what) {
  if (succeeded) return;
  // Null when nothing is queued; the message is then `what` alone.
  const char* const reason = ERR_reason_error_string(ERR_peek_last_error());
  ERR_clear_error();
  throw Exception(reason ? std::string(what) + ": " + reason : what);
}

int IntLength(std::size_t length) {
  if (!std::in_range<int>(length)) throw Exception("The data is too long");
  return static_cast<int>(length);
}

}  // namespace Zorvel400
