#include "platform/threads/thread_storage.h"

#include <pthread.h>

#include <system_error>

#include "platform/threads/exceptions.h"

namespace Uvo1001206 {
namespace {

void Check(int error) {
  if (error != 0) throw JTCSystemCallException(std::generic_category().message(error));
}

}  // namespace

JTCThreadKey JTCTSS::allocate() {
  pthread_key_t key;
  Check(pthread_key_create(&key, nullptr));
  return key;
}

void JTCTSS::release(JTCThreadKey key) { pthread_key_delete(key); }

void* JTCTSS::get(JTCThreadKey key) { return pthread_getspecific(key); }

void JTCTSS::set(JTCThreadKey key, void* value) { Check(pthread_setspecific(key, value)); }

}  // namespace Uvo1001206
