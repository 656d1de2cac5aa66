#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/crypto/crypto.h"

namespace test_support {

// A server's sessions and confidential channels. Any thread may use it.
class Logons {
 public:
  // The id of a new session.
  std::string Open();

  // True for a caller without a session too.
  bool Admits(const std::string& sessionId) const;
  void ForgetSessions();

  // It follows from the id, so every member of the cluster can check it.
  static std::string TokenOf(const std::string& sessionId);

  std::int64_t AddChannel(const Zorvel400::Bytes& key);
  std::optional<Zorvel400::Bytes> KeyOf(std::int64_t channelId) const;
  void ForgetChannels();

 private:
  mutable std::mutex m_mutex;
  std::set<std::string> m_sessions;
  std::map<std::int64_t, Zorvel400::Bytes> m_channels;
};

}  // namespace test_support
