#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "platform/base/mutex.h"
#include "platform/broker/ior.h"
#include "platform/broker/object.h"

class omniObjRef;
namespace CORBA {
class Object;
}

// Where a reference leads. Whatever is narrowed from a reference shares its binding, and so follows
// its forwards. Any thread may use it.
class OBBinding {
 public:
  explicit OBBinding(IOP_IOR ior, std::optional<CORBA_ULong> timeout = std::nullopt);
  ~OBBinding();

  const IOP_IOR& Ior() const { return m_ior; }

  // In milliseconds. Empty when the process-wide policy holds.
  std::optional<CORBA_ULong> Timeout() const { return m_timeout; }

  // omniORB's reference, with the time-out that holds now. It is made at the first call: until then
  // a reference needs no network.
  omniObjRef& Target();

 private:
  CORBA::Object* Prepare(CORBA_ULong timeout);

  const IOP_IOR m_ior;
  const std::optional<CORBA_ULong> m_timeout;
  // Serialises the making of omniORB's reference and each change of its time-out, so that only one
  // thread makes it. Held across no call of the network. Both values are written under it and
  // published last, so a call that reads them without it finds the reference ready.
  Nimbra500::Mutex m_mutex;
  std::atomic<CORBA::Object*> m_target = nullptr;
  std::atomic<CORBA_ULong> m_appliedTimeout = 0;
};

namespace broker {

// Nil, a servant of this process, or a new plain reference.
CORBA_Object_var ToObject(IOP_IOR ior);

IOP_IOR ToIor(CORBA::Object* object);

// Resolves a "corbaloc:" text.
IOP_IOR LocationToIor(const char* location);

}  // namespace broker
