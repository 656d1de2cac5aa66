/*
 * Builds and takes apart GIOP messages by hand and carries them over blocking TCP sockets on the
 * loopback address. The request and reply builders go through Compose, which writes the fixed
 * header, then the caller's header fields and body, and fills in the size last. Exchange plays the
 * client for a single request. RawServer plays the server: its thread reads a request, hands it to
 * the callback and sends back what that returns, until the destructor sets the stop flag that the
 * thread polls.
 */
#include "raw_peer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

namespace {

constexpr CORBA_ULong kHeaderSize = 12;
constexpr CORBA_ULong kNoContexts = 0;

void Check(int result) {
  if (result < 0) throw std::system_error(errno, std::generic_category());
}

sockaddr_in Loopback(CORBA_UShort port) {
  return {AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}, {}};
}

CORBA_ULong WordAt(const Message& message, CORBA_ULong offset) {
  return OBInput(std::span(message).subspan(offset)).Read<CORBA_ULong>();
}

Message Compose(CORBA_Octet minor, CORBA_Octet type, const BodyWriter& header,
                const BodyWriter& body) {
  // GIOP 1.1 sends wide text as a count of units with a closing zero, 1.2 as a count of octets
  // without one, so the stream must know the version before a body is written.
  OBOutput out(0, minor == 1 ? OBWideForm::kUnits : OBWideForm::kOctets);
  // These five octets are the magic and major version 1. The minor version, a flags octet of 1 for
  // little-endian, the type and a size of zero follow, which makes 12.
  out.WriteOctets("GIOP\1", 5);
  OBMarshalFields(out, minor, CORBA_Octet{1}, type, CORBA_ULong{0});
  header(out);
  // From GIOP 1.2 on, a body starts at a multiple of 8 from the start of the message; in older
  // versions it follows the header fields directly.
  if (minor >= 2) out.Extend(0, 8);
  body(out);
  Message message(out.Octets());
  // The size leaves out the header itself: a message of 52 octets states 40. It is copied in the
  // host's byte order, which has to be little-endian to agree with the flags octet.
  const CORBA_ULong size = message.length() - kHeaderSize;
  std::memcpy(&message[8], &size, sizeof size);
  return message;
}

void Send(int socket, const Message& message) {
  // Without this flag, writing to a peer that has closed would raise SIGPIPE and end the test
  // process.
  send(socket, message.data(), message.length(), MSG_NOSIGNAL);
}

// Blocks until a whole message is in, since TCP may deliver it in pieces. If the peer closes
// before 12 octets have come, the result is empty, which callers take as the end of the
// connection.
Message Receive(int socket) {
  Message message;
  message.length(kHeaderSize);
  if (recv(socket, message.data(), kHeaderSize, MSG_WAITALL) != kHeaderSize) return {};
  const CORBA_ULong size = WordAt(message, 8);
  message.length(kHeaderSize + size);
  // With no body, index 12 would lie past the end of the sequence.
  if (size != 0) recv(socket, &message[kHeaderSize], size, MSG_WAITALL);
  return message;
}

}  // namespace

// Skips the four characters "IOR:" and decodes the hex digits after them. The result is an
// encapsulation, a byte-order octet and then the IOR; the data of its first profile is another
// one, with its own order octet, the version, host, port and key.
Profile::Profile(const std::string& reference) {
  const OBFixSeq<CORBA_Octet> octets = OBAsciiToOctets(reference.substr(4));
  OBInput outer(octets);
  bool order;
  IOP_IOR ior;
  OBUnmarshalFields(outer, order, ior);
  OBInput inner(ior.profiles[0].profile_data);
  CORBA_Octet version[2];
  OBUnmarshalFields(inner, order, version[0], version[1], host, port, key);
}

Message RequestMessage(const Profile& target, const char* operation, const BodyWriter& body) {
  const auto header = [&](OBOutput& out) {
    // Written as a little-endian word, 3 gives the response flags octet that asks for a reply, and
    // the three reserved zero octets after it. The short 0 says that the target is given by its
    // object key.
    constexpr CORBA_ULong kId = 2, kTwoWay = 3;
    OBMarshalFields(out, kId, kTwoWay, CORBA_Short{0}, target.key, operation, kNoContexts);
  };
  return Compose(2, 0, header, body);
}

Message Giop11RequestMessage(const Profile& target, const char* operation,
                             const std::optional<OBFixSeq<CORBA_Octet>>& codeSets,
                             const BodyWriter& body) {
  const auto header = [&](OBOutput& out) {
    constexpr CORBA_ULong kCodeSetsContext = 1, kId = 2;
    // In GIOP 1.1 the service contexts come before the request id, in 1.2 at the end of the
    // header. One context is a count of 1, its id and its data.
    if (codeSets) {
      OBMarshalFields(out, CORBA_ULong{1}, kCodeSetsContext, *codeSets);
    } else {
      OBMarshal(kNoContexts, out);
    }
    // The first octet asks for a reply; the other three are reserved and become zero.
    const CORBA_Octet twoWayAndReserved[4] = {1};
    out.WriteOctets(twoWayAndReserved, sizeof twoWayAndReserved, 4);
    // A GIOP 1.1 request header ends with the requesting principal, here an empty sequence.
    OBMarshalFields(out, kId, target.key, operation, OBFixSeq<CORBA_Octet>());
  };
  return Compose(1, 0, header, body);
}

Message ReplyMessage(const Message& request, ReplyStatus status, const BodyWriter& body) {
  const CORBA_Octet minor = request[5];
  OBInput in{std::span(request).subspan(kHeaderSize)};
  // Before GIOP 1.2 the contexts stand in front of the request id, so they must be read past to
  // reach it. The reply has to repeat that id, or the client could not match it to its call.
  if (minor < 2) {
    for (CORBA_ULong contexts = in.Read<CORBA_ULong>(); contexts > 0; --contexts) {
      CORBA_ULong context = 0;
      OBFixSeq<CORBA_Octet> data;
      OBUnmarshalFields(in, context, data);
    }
  }
  const auto id = in.Read<CORBA_ULong>();
  return Compose(
      minor, 1,
      [&](OBOutput& out) {
        if (minor < 2) OBMarshal(kNoContexts, out);
        OBMarshalFields(out, id, status);
        if (minor >= 2) OBMarshal(kNoContexts, out);
      },
      body);
}

Message Exchange(const Profile& target, const Message& request) {
  const int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(target.port);
  Check(connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address));
  Send(connection, request);
  Message answer = Receive(connection);
  close(connection);
  return answer;
}

RawServer::RawServer(std::function<Message(const Message&)> answer)
    : m_answer(std::move(answer)), m_listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  // Port 0 lets the system choose a free port, which getsockname then reports.
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  Check(bind(m_listener, reinterpret_cast<sockaddr*>(&address), size));
  Check(getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size));
  Check(listen(m_listener, 8));
  m_port = ntohs(address.sin_port);
  // Started last, when the socket listens and the port is known, because Serve uses the members at
  // once.
  m_thread = std::thread([this] { Serve(); });
}

RawServer::~RawServer() {
  // Serve notices the flag within about 5 ms while it waits in AwaitInput. The listener is closed
  // after the join, so the thread cannot poll a descriptor that is gone.
  m_stopping = true;
  m_thread.join();
  close(m_listener);
}

std::string RawServer::Location() const {
  return "corbaloc::1.2@127.0.0.1:" + std::to_string(m_port) + "/raw";
}

bool RawServer::AwaitInput(int socket) const {
  pollfd wanted{socket, POLLIN, 0};
  // A closed connection also counts as input for poll; Receive then finds no header and returns an
  // empty message.
  while (!m_stopping && poll(&wanted, 1, 5) <= 0) {
  }
  return !m_stopping;
}

void RawServer::Serve() {
  while (AwaitInput(m_listener)) {
    const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    while (AwaitInput(connection)) {
      const Message request = Receive(connection);
      // Octet 7 is the message type, and 0 is a request. Any other type ends the connection, as
      // does an empty message.
      if (request.length() == 0 || request[7] != 0) break;
      // Counted before the callback runs, so a callback that asks Requests() finds its own request
      // included.
      ++m_requests;
      const Message answer = m_answer(request);
      if (answer.length() == 0) break;
      Send(connection, answer);
    }
    close(connection);
  }
}
