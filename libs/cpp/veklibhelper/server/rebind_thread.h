#pragma once

#include <atomic>

#include "platform/base/string.h"
#include "platform/threads/terminating_thread.h"
#include "veklibhelper/quvafactory.h"

namespace Veklibhelper500 {

// Tries every 5 seconds to bind a factory whose name server could not be reached. If the name is
// refused, it shuts the hosting server down.
//
// It holds a reference to the factory only during an attempt, and may then be the one to destroy
// it. So the factory's destructor must stop this thread, and join it unless it runs on it.
class QUVASimpleFactoryNSThread : public Nimbra500::TerminatingThread {
 public:
  struct Target {
    Nimbra500::SWCharString name;
    Nimbra500::SWCharString kind;
    Nimbra500::SWCharString parentContextId;
    Nimbra500::SWCharString nameServerRoute;
    Nimbra500::SWCharString nameServerAddress;
  };

  // Works on a duplicate of `nameServer`.
  QUVASimpleFactoryNSThread(void* nameServer, ImplServ_QUVAFactory& factory, Target target);
  ~QUVASimpleFactoryNSThread() override;

  void run() override;

  bool HasBound() const { return m_hasBound; }

 private:
  using Result = QUVASimpleFactory::BindFactoryResults;

  Result Attempt() noexcept;
  bool Reconnect();
  Result Bind();
  void GiveUp(Result refusal);
  void ReleaseHandle();

  void* m_hNameServer;
  ImplServ_QUVAFactory& m_factory;
  // Found beforehand: the way to a virtual base cannot be followed while the factory is destroyed.
  const OBRefCount& m_factoryCount;
  const Target m_target;
  std::atomic<bool> m_hasBound = false;
};

}  // namespace Veklibhelper500
