#pragma once

// A peer on plain sockets, for what no broker would send.

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/broker/ior.h"

// The first profile of a stringified reference.
struct Profile {
  explicit Profile(const std::string& reference);

  CORBA_String_var host;
  CORBA_UShort port = 0;
  OBFixSeq<CORBA_Octet> key;
};

using Message = OBFixSeq<CORBA_Octet>;
using BodyWriter = std::function<void(OBOutput&)>;

enum ReplyStatus : CORBA_ULong { kResults, kUserException, kSystemException, kForward };

// Little-endian GIOP 1.2 messages.
Message RequestMessage(const Profile& target, const char* operation, const BodyWriter& body);
// A little-endian GIOP 1.1 request, with a code-set context holding `codeSets` if there are any.
Message Giop11RequestMessage(const Profile& target, const char* operation,
                             const std::optional<OBFixSeq<CORBA_Octet>>& codeSets,
                             const BodyWriter& body);
// In the version of `request`, little-endian.
Message ReplyMessage(const Message& request, ReplyStatus status, const BodyWriter& body);

// Sends `request` on a connection of its own. Gives the answer, or nothing if the server closes.
Message Exchange(const Profile& target, const Message& request);

// Answers requests on a port of 127.0.0.1, one connection at a time. An empty answer closes it.
class RawServer {
 public:
  explicit RawServer(std::function<Message(const Message&)> answer);
  ~RawServer();

  CORBA_UShort Port() const { return m_port; }
  std::string Location() const;
  int Requests() const { return m_requests; }

 private:
  bool AwaitInput(int socket) const;
  void Serve();

  std::function<Message(const Message&)> m_answer;
  int m_listener;
  CORBA_UShort m_port;
  std::atomic<int> m_requests{0};
  std::atomic<bool> m_stopping{false};
  std::thread m_thread;
};
