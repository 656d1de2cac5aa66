#include "platform/threads/thread.h"

#include <pthread.h>

#include <system_error>

#include "platform/base/trace.h"

namespace Uvo1001206 {
namespace {

constexpr char kTraceSource[] = "JTCThread";
constexpr std::size_t kLongestSystemName = 15;

// One lock for all groups, since a thread enters a whole chain of them at once.
Nimbra500::Mutex g_groupsMutex;

void ReportEscape(const char* thread, const char* what) {
  VEK_ASSERT(false, "Thread \"%1\" ended with an exception: %2", thread, what);
}

}  // namespace

JTCThreadGroup::JTCThreadGroup(JTCHandleT<JTCThreadGroup> parent) : m_parent(std::move(parent)) {}

int JTCThreadGroup::activeCount() const {
  std::lock_guard lock(g_groupsMutex);
  return m_activeCount;
}

bool JTCThreadGroup::isDestroyed() const {
  std::lock_guard lock(g_groupsMutex);
  return m_destroyed;
}

void JTCThreadGroup::destroy() {
  std::lock_guard lock(g_groupsMutex);
  if (m_activeCount > 0) throw JTCIllegalThreadStateException("The group has running threads");
  m_destroyed = true;
}

void JTCThreadGroup::Enter() {
  std::lock_guard lock(g_groupsMutex);
  for (auto* group = this; group; group = group->m_parent.Get()) {
    if (group->m_destroyed) throw JTCIllegalThreadStateException("The group is destroyed");
  }
  for (auto* group = this; group; group = group->m_parent.Get()) ++group->m_activeCount;
}

void JTCThreadGroup::Leave() {
  std::lock_guard lock(g_groupsMutex);
  for (auto* group = this; group; group = group->m_parent.Get()) --group->m_activeCount;
}

JTCThread::JTCThread(std::string name, JTCHandleT<JTCThreadGroup> group)
    : m_name(std::move(name)), m_group(std::move(group)) {}

JTCThread::~JTCThread() {
  if (!m_thread.joinable()) return;
  if (m_thread.get_id() == std::this_thread::get_id()) {
    m_thread.detach();
  } else {
    m_thread.join();
  }
}

void JTCThread::start() {
  std::lock_guard lock(m_mutex);
  if (m_state != State::kNew) throw JTCIllegalThreadStateException("The thread was started before");
  if (m_group) m_group->Enter();
  try {
    m_thread = std::thread([self = Nimbra500::Retain(this)] { self->Main(); });
  } catch (const std::exception& error) {
    if (m_group) m_group->Leave();
    throw JTCSystemCallException(error.what());
  }
  m_state = State::kAlive;
}

void JTCThread::Main() {
  if (!m_name.empty()) {
    pthread_setname_np(pthread_self(), m_name.substr(0, kLongestSystemName).c_str());
  }
  try {
    run();
  } catch (const std::exception& error) {
    ReportEscape(getName(), error.what());
  } catch (...) {
    ReportEscape(getName(), "of unknown type");
  }
  if (m_group) m_group->Leave();

  std::lock_guard lock(m_mutex);
  m_state = State::kEnded;
  m_ended.NotifyAll();
}

bool JTCThread::isAlive() const {
  std::lock_guard lock(m_mutex);
  return m_state == State::kAlive;
}

bool JTCThread::isCurrent() const {
  std::lock_guard lock(m_mutex);
  return m_thread.get_id() == std::this_thread::get_id();
}

void JTCThread::join() { JoinUntil(std::nullopt); }

bool JTCThread::join(std::int64_t milliseconds) {
  return JoinUntil(Nimbra500::STime::GetCurrentTime() + Nimbra500::STimeSpan(milliseconds));
}

bool JTCThread::JoinUntil(std::optional<Nimbra500::STime> deadline) {
  if (isCurrent()) return false;
  std::unique_lock lock(m_mutex);
  if (!m_ended.WaitUntil(lock, deadline, [this] {
        m_mutex.AssertHeld();
        return m_state != State::kAlive;
      }))
    return false;
  // The thread still has its own reference to drop; afterwards the caller's handle may be the last.
  if (m_thread.joinable()) m_thread.join();
  return true;
}

}  // namespace Uvo1001206
