/*
 * Reads and changes the process's environment under one mutex, with wide text converted to the
 * narrow strings that the C library takes.
 */
#include "platform/base/environment.h"

#include <cstdlib>
#include <mutex>

#include "platform/base/mutex.h"

namespace Nimbra500 {
namespace {

constinit Mutex g_environmentMutex;

}  // namespace

// NOLINTBEGIN(concurrency-mt-unsafe): the mutex is for that.
SWCharString SEnv::GetEnv(WideText name) {
  const std::lock_guard lock(g_environmentMutex);
  // The result is built before the lock is released, since a later change may invalidate getenv's
  // pointer.
  return SWCharString() << std::getenv(ToSAnsiString(name).c_str());
}

bool SEnv::PutEnv(WideText assignment) {
  SAnsiString text;
  if (!text.copyFrom(assignment) || !text.contains('=')) return false;
  // Only the first "=" divides: "A=b=c" sets A to "b=c".
  const SAnsiString name = text.substr(0, text.find('='));
  const SAnsiString value = text.substr(name.size() + 1);

  const std::lock_guard lock(g_environmentMutex);
  return (value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1)) == 0;
}
// NOLINTEND(concurrency-mt-unsafe)

}  // namespace Nimbra500
