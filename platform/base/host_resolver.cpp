/*
 * Answers questions about host names through the C library and keeps the resolver that the whole
 * process uses. SetHostResolver swaps the shared pointer under a mutex and CurrentResolver copies
 * it under the same one. Look-ups thus run outside the lock, and a replaced resolver lives on
 * until its last user lets go.
 */
#include "platform/base/host_resolver.h"

#include <netdb.h>
#include <unistd.h>

#include <mutex>

#include "platform/base/internal/socket_support.h"
#include "platform/base/mutex.h"

namespace Nimbra500 {
namespace {

using AddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

AddressList LookUp(const SAnsiString& name, int flags, int& error) {
  addrinfo hints{};
  hints.ai_flags = flags;
  // Naming one socket type keeps the list from repeating each address for every type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // The system would read such a name only up to the null, and answer for another host.
  error = name.contains('\0') ? EAI_NONAME : getaddrinfo(name.c_str(), nullptr, &hints, &list);
  return {error == 0 ? list : nullptr, freeaddrinfo};
}

SAnsiString NameOf(const sockaddr* address, socklen_t size, int flags) {
  char text[NI_MAXHOST];
  return getnameinfo(address, size, text, sizeof text, nullptr, 0, flags) == 0 ? text : "";
}

class SystemResolver : public HostResolver {
 public:
  SAnsiString LocalHostName() override {
    char name[NI_MAXHOST] = {};
    // gethostname may leave a truncated name without its terminator; the last byte of the zeroed
    // buffer is kept out of its reach.
    return gethostname(name, sizeof name - 1) == 0 ? name : "";
  }

  Answer Addresses(const SAnsiString& name) override {
    int error = 0;
    const AddressList list = LookUp(name, 0, error);
    // Only a temporary failure sets the flag; an unknown host gives an empty list without it.
    Answer answer{{}, error == EAI_AGAIN};
    for (const addrinfo* entry = list.get(); entry; entry = entry->ai_next) {
      answer.addresses.push_back(NameOf(entry->ai_addr, entry->ai_addrlen, NI_NUMERICHOST));
    }
    return answer;
  }

  SAnsiString CanonicalName(const SAnsiString& host) override {
    if (const auto address = sockets::ParseNumeric(host)) {
      // NI_NAMEREQD makes an address without a name fail, and so give empty text, rather than come
      // back as digits.
      return NameOf(sockets::SystemAddress(*address), sockets::SizeOf(*address), NI_NAMEREQD);
    }
    int error = 0;
    const AddressList list = LookUp(host, AI_CANONNAME, error);
    // getaddrinfo puts the canonical name in the first entry only, so the list need not be walked.
    return list ? list->ai_canonname : nullptr;
  }
};

// Members are initialised in the order of declaration, so `system` must stay ahead of `current`,
// which copies it.
struct ResolverSlot {
  const std::shared_ptr<HostResolver> system = std::make_shared<SystemResolver>();
  Mutex mutex;
  std::shared_ptr<HostResolver> current VEK_GUARDED_BY(mutex) = system;
};

ResolverSlot& Slot() {
  // Never destroyed: threads may still look names up while the process exits.
  static ResolverSlot& slot = *new ResolverSlot;
  return slot;
}

}  // namespace

HostResolver::~HostResolver() = default;

std::shared_ptr<HostResolver> SetHostResolver(std::shared_ptr<HostResolver> resolver) {
  ResolverSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  if (!resolver) resolver = slot.system;
  // The old pointer moves out to the caller, so the previous resolver is not destroyed while the
  // mutex is held.
  return std::exchange(slot.current, std::move(resolver));
}

std::shared_ptr<HostResolver> sockets::CurrentResolver() {
  ResolverSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  return slot.current;
}

}  // namespace Nimbra500
