#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/base/condition.h"
#include "platform/base/export.h"
#include "platform/base/mutex.h"
#include "platform/base/ref_count.h"
#include "platform/threads/exceptions.h"

namespace Uvo1001206 {

// Threads and groups are counted like everything else: make them with Nimbra500::MakeRef.
using JTCRefCount = Nimbra500::CRefCount;

template <class T>
using JTCHandleT = Nimbra500::CSmartRefCountPtr<T>;

// Scopes in which the layer is set up, and in which a host's thread may use it. It keeps no state
// that needs either, so any thread may use monitors and storage at any time, in or out of them.
class [[maybe_unused]] JTCInitialize {};
class [[maybe_unused]] JTCAdoptCurrentThread {};

// Counts the running threads that were made in it or in a group below it.
class VEK_API JTCThreadGroup : public JTCRefCount {
 public:
  explicit JTCThreadGroup(JTCHandleT<JTCThreadGroup> parent = nullptr);

  JTCHandleT<JTCThreadGroup> getParent() const { return m_parent; }
  int activeCount() const;
  bool isDestroyed() const;

  // From now on no thread can start in this group or below it. Throws
  // JTCIllegalThreadStateException while one is running.
  void destroy();

 private:
  friend class JTCThread;

  void Enter();
  void Leave();

  const JTCHandleT<JTCThreadGroup> m_parent;
  // Guarded by the one lock of all groups.
  int m_activeCount = 0;
  bool m_destroyed = false;
};

// A thread that runs `run` once. It holds a reference to itself while it runs, so one that has no
// handle left frees itself at its end.
class VEK_API JTCThread : public JTCRefCount {
 public:
  ~JTCThread() override;

  // The thread's body. An exception that leaves it is reported, and ends only this thread.
  virtual void run() = 0;

  // Throws JTCSystemCallException if the system has no thread to give (it may be tried again), and
  // JTCIllegalThreadStateException if the thread was started before.
  void start();

  // True from the return of `start` to the end of `run`.
  bool isAlive() const;

  // Whether the caller is this thread.
  bool isCurrent() const;

  // Wait for the thread's end, the timed form on the library's clock and false if it is still
  // alive. They return at once for a thread that was never started, and for the caller's own.
  void join();
  bool join(std::int64_t milliseconds);

  const char* getName() const { return m_name.c_str(); }

 protected:
  explicit JTCThread(std::string name = {}, JTCHandleT<JTCThreadGroup> group = nullptr);

 private:
  enum class State { kNew, kAlive, kEnded };

  void Main();
  bool JoinUntil(std::optional<Nimbra500::STime> deadline);

  const std::string m_name;
  const JTCHandleT<JTCThreadGroup> m_group;

  mutable Nimbra500::Mutex m_mutex;
  State m_state VEK_GUARDED_BY(m_mutex) = State::kNew;
  std::thread m_thread VEK_GUARDED_BY(m_mutex);
  Nimbra500::Condition m_ended;
};

}  // namespace Uvo1001206
