#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/base/mutex.h"
#include "platform/base/socket.h"
#include "platform/base/string.h"
#include "platform/threads/terminating_thread.h"

namespace Veklibhelper500 {

// The server's end of the IOR port (see getior.h), for one address family. Its one thread waits for
// the requests of all its connections at once and answers each as soon as it is there, so that no
// peer, however slow, holds up another. Its owner calls `bindAndListen`, `start` and at last
// `StopAndClose`, one at a time.
class QUVAPortListener : public Nimbra500::TerminatingThread {
 public:
  // An empty `interfaceName` stands for every address of the family.
  QUVAPortListener(Nimbra500::SWCharString name, Nimbra500::SWCharString ior,
                   Nimbra500::SWCharString interfaceName, std::uint16_t family, std::uint16_t port,
                   Nimbra500::SWCharString kind);

  // False, with a trace and no socket left open, if the port cannot be had.
  bool bindAndListen();

  // Whether only this machine can reach it. False until bound, and when bound to every address.
  bool isLoopback() const { return m_isLoopback; }

  void run() override;

  // Makes the thread end once it is done with the requests at hand.
  void unblock();

  // Ends and joins the thread if it runs. The port is closed on return.
  void StopAndClose();

 private:
  // A connection that waits for its request or, once answered, for its peer to close.
  struct Connection {
    Nimbra500::ScopedSocket socket;
    Nimbra500::STime deadline;
    bool isAnswered = false;
  };
  using Connections = std::deque<Connection>;  // Oldest first.

  void AcceptConnections();
  bool AcceptOne(Connections& connections);
  void Serve(Connection& connection) const;
  bool HandleRequest(Nimbra500::CZQSocket::Handle connection) const;
  void CloseSocket();

  const Nimbra500::SAnsiString m_name;
  const Nimbra500::SAnsiString m_ior;
  const Nimbra500::SAnsiString m_kind;
  const Nimbra500::SWCharString m_interface;
  const std::uint16_t m_family;
  const std::uint16_t m_port;

  bool m_isLoopback = false;
  std::atomic<bool> m_isUnblocked = false;

  // Keeps the thread from closing the socket while `unblock` connects to it. Only the thread
  // changes the socket once it runs, and it closes it under this; so it reads the socket without.
  Nimbra500::Mutex m_closeMutex;
  Nimbra500::ScopedSocket m_socket;
};

using QUVAPortListenerHandle = Uvo1001206::JTCHandleT<QUVAPortListener>;

}  // namespace Veklibhelper500
