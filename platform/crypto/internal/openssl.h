#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <memory>

namespace Zorvel400 {

template <auto Free>
struct FreeWith {
  void operator()(auto* object) const { Free(object); }
};

template <class T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

// Throws Exception with `what` and OpenSSL's reason. It empties the thread's error queue, which the
// TLS transport would otherwise take for its own.
void Require(bool succeeded, const char* what);

// A length as OpenSSL takes it; throws if it does not fit.
int IntLength(std::size_t length);

}  // namespace Zorvel400
