/*
 * Keeps session ids and channel keys in memory under one mutex. Tokens are computed from the id
 * and not stored, so forgetting the sessions leaves their tokens valid for a new logon.
 */
#include "support/cluster/server/logons.h"

#include <random>

namespace test_support {
namespace {

// No other server, and no other life of this one, has given it out.
std::int64_t UniqueNumber() {
  std::random_device device;
  // The range starts at 1, so no channel has the id 0 and no session id holds a minus sign.
  return std::uniform_int_distribution<std::int64_t>(1)(device);
}

}  // namespace

std::string Logons::Open() {
  const std::lock_guard lock(m_mutex);
  return *m_sessions.insert("sid" + std::to_string(UniqueNumber())).first;
}

bool Logons::Admits(const std::string& sessionId) const {
  if (sessionId.empty()) return true;
  const std::lock_guard lock(m_mutex);
  return m_sessions.contains(sessionId);
}

void Logons::ForgetSessions() {
  const std::lock_guard lock(m_mutex);
  m_sessions.clear();
}

std::string Logons::TokenOf(const std::string& sessionId) {
  return "tok" + std::to_string(std::hash<std::string>()(sessionId));
}

std::int64_t Logons::AddChannel(const Zorvel400::Bytes& key) {
  const std::lock_guard lock(m_mutex);
  return m_channels.emplace(UniqueNumber(), key).first->first;
}

std::optional<Zorvel400::Bytes> Logons::KeyOf(std::int64_t channelId) const {
  const std::lock_guard lock(m_mutex);
  const auto found = m_channels.find(channelId);
  // The key is copied while the lock is held, so ForgetChannels cannot pull it away from a caller
  // that is using it.
  return found == m_channels.end() ? std::nullopt : std::optional(found->second);
}

void Logons::ForgetChannels() {
  const std::lock_guard lock(m_mutex);
  m_channels.clear();
}

}  // namespace test_support
