#include "veklibhelper/getior.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/base/socket.h"
#include "platform/base/trace.h"
#include "veklibhelper/server/fetch_ior.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "getior";

constexpr char kDefaultHost[] = "localhost";
constexpr std::uint16_t kDefaultPort = 13000;
constexpr char kDefaultKind[] = "GLTClassFactory";
constexpr std::int32_t kAnswerSeconds = 10;

// What the traces call one item of the answer, when reading it is resumed and when that fails.
struct Item {
  const char* onRetry;
  const char* onError;
};

// A text of the answer, which follows its length.
struct Field {
  Item length;
  Item text;
};

constexpr Field kIorField{{"length of IOR string", "length of IOR"}, {"IOR string", "IOR"}};
constexpr Field kNameField{{"length of name", "length of name"}, {"name", "name"}};

bool FailedForTheMoment() {
  const std::int32_t error = CZQSocket::getLastError();
  return error == CZQSocket::kInterrupted || error == CZQSocket::kWouldBlock ||
         error == CZQSocket::kInProgress;
}

std::uint32_t ResultOfConnectError(std::int32_t error) {
  switch (error) {
    case CZQSocket::kTimedOut:
      return kGetIorConnectTimedOut;
    case CZQSocket::kConnectionRefused:
      return kGetIorRefused;
    case CZQSocket::kHostNotFound:
    case CZQSocket::kHostLookUpFailed:
      return kGetIorUnknownHost;
    default:
      return kGetIorFailed;
  }
}

bool SendRequest(CZQSocket::Handle socket, std::string_view kind) {
  while (!kind.empty()) {
    if (const std::int64_t sent = CZQSocket::send(socket, kind.data(), kind.size()); sent >= 0) {
      kind.remove_prefix(static_cast<std::size_t>(sent));
    } else if (FailedForTheMoment()) {
      VEK_TRACE("GetIORViaTCPIP: Resend request to server.\n");
    } else {
      VEK_TRACE("GetIORViaTCPIP: Error in sending request to server: %s\n",
                CZQSocket::getLastErrorStr());
      return false;
    }
  }
  return true;
}

// The answer's socket, and whether the server let a wait for it run out.
struct Answer {
  Answer(CZQSocket::Handle of, bool& silent, std::int32_t seconds)
      : socket(of), waitSeconds(seconds), isSilent(silent) {}

  CZQSocket::Handle socket;
  std::int32_t waitSeconds;
  SocketWaiter waiter;
  bool& isSilent;
};

// Reads `size` bytes and appends them to `kept`, or discards them if that is null. Memory is taken
// as the bytes arrive, never on the peer's word. However slowly they come, all must be there within
// the time-out.
bool Receive(Answer& answer, const Item& item, std::size_t size, std::string* kept) {
  const STime deadline = STime::GetCurrentTime() + STimeSpan::FromSeconds(answer.waitSeconds);
  char chunk[4096];
  while (size > 0) {
    // Bytes that are already there do not stretch the time-out either.
    const int readable = STime::GetCurrentTime() >= deadline
                             ? 0
                             : answer.waiter.WaitReadable(answer.socket, deadline);
    if (readable != 1) {
      VEK_TRACE(
          "GetIORViaTCPIP: Timeout reading for IOR.  Server does not respond in time or is dead\n");
      answer.isSilent = readable == 0;
      return false;
    }
    const std::int64_t count = CZQSocket::recv(answer.socket, chunk, std::min(size, sizeof chunk));
    if (count > 0) {
      if (kept) kept->append(chunk, static_cast<std::size_t>(count));
      size -= static_cast<std::size_t>(count);
    } else if (count < 0 && FailedForTheMoment()) {
      VEK_TRACE("GetIORViaTCPIP: Reread %s from server\n", item.onRetry);
    } else {
      VEK_TRACE("GetIORViaTCPIP: Error in reading %s: %s\n", item.onError,
                count == 0 ? "The server closed the connection" : CZQSocket::getLastErrorStr());
      return false;
    }
  }
  return true;
}

// Reads one field to its end, and stores it if there is a buffer and it fits.
std::uint32_t ReceiveField(Answer& answer, const Field& field, char* buffer,
                           std::uint32_t* capacity) {
  std::string prefix;
  if (!Receive(answer, field.length, sizeof(std::uint32_t), &prefix)) return kGetIorFailed;
  std::uint32_t length = 0;
  for (const unsigned char byte : prefix) length = length << 8 | byte;

  const bool fits = buffer && capacity && length < *capacity;
  std::string text;
  if (!Receive(answer, field.text, length, fits ? &text : nullptr)) return kGetIorFailed;
  if (!fits) return kGetIorBufferTooSmall;

  *capacity = length + 1;
  std::memcpy(buffer, text.c_str(), *capacity);
  return kGetIorOk;
}

}  // namespace

std::uint32_t AskIorPort(const char* host, std::int32_t port, const char* kind, char* ior,
                         std::uint32_t* iorLength, char* name, std::uint32_t* nameLength,
                         bool& isSilent, std::optional<std::int32_t> waitSeconds) try {
  isSilent = false;
  CZQSocket::Handle socket = CZQSocket::kInvalidSocket;
  const std::int32_t error = CZQSocket::connectMulti(
      host ? host : kDefaultHost, port ? static_cast<std::uint16_t>(port) : kDefaultPort, socket,
      waitSeconds.value_or(CZQSocket::kConnectSeconds));
  if (error != 0) {
    isSilent = error == CZQSocket::kTimedOut;
    return ResultOfConnectError(error);
  }
  const ScopedSocket owner(socket);

  if (!SendRequest(socket, kind ? kind : kDefaultKind)) return kGetIorFailed;
  Answer answer(socket, isSilent, waitSeconds.value_or(kAnswerSeconds));
  const std::uint32_t iorResult = ReceiveField(answer, kIorField, ior, iorLength);
  if (iorResult == kGetIorFailed) return kGetIorFailed;
  const std::uint32_t nameResult = ReceiveField(answer, kNameField, name, nameLength);
  if (nameResult == kGetIorFailed) return kGetIorFailed;

  if (iorResult != kGetIorOk || (name && nameLength && nameResult != kGetIorOk)) {
    return kGetIorBufferTooSmall;
  }
  CZQSocket::shutdown(socket, CZQSocket::Direction::kReceive);
  return kGetIorOk;
} catch (const std::bad_alloc&) {
  return kGetIorFailed;
}

std::uint32_t GetIORViaTCPIP(const char* host, std::int32_t port, const char* kind, char* ior,
                             std::uint32_t* iorLength, char* name, std::uint32_t* nameLength) {
  bool isSilent = false;
  return AskIorPort(host, port, kind, ior, iorLength, name, nameLength, isSilent);
}

}  // namespace Veklibhelper500

std::uint32_t GetIOR(const char* host, std::int32_t port, const char* kind, char* ior,
                     std::uint32_t* iorLength, char* name, std::uint32_t* nameLength) {
  return Veklibhelper500::GetIORViaTCPIP(host, port, kind, ior, iorLength, name, nameLength);
}
