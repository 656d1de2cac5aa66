#include <cerrno>
#include <system_error>

#include "platform/base/internal/socket_support.h"

namespace Nimbra500 {
namespace {

struct ErrorRow {
  int systemError;
  std::int32_t code;
};

constexpr ErrorRow kErrors[] = {
    {EINTR, CZQSocket::kInterrupted},
    {EACCES, 10013},
    {EPERM, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {ENFILE, 10024},
    {EAGAIN, CZQSocket::kWouldBlock},
    {EINPROGRESS, CZQSocket::kInProgress},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EBADF, 10038},
    {EPROTONOSUPPORT, 10043},
    {EOPNOTSUPP, 10045},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, CZQSocket::kAddressInUse},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    {ENOBUFS, 10055},
    {ENOMEM, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {EPIPE, 10058},
    {ETIMEDOUT, CZQSocket::kTimedOut},
    {ECONNREFUSED, CZQSocket::kConnectionRefused},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
};

constexpr std::int32_t kSystemCallFailed = 10107;

thread_local ErrorRow t_lastError{};

}  // namespace

int sockets::Fail(int systemError) {
  t_lastError = {systemError, kSystemCallFailed};
  for (const ErrorRow& row : kErrors) {
    if (row.systemError == systemError) t_lastError = row;
  }
  return -1;
}

int sockets::FailLookUp(bool mayRecover) {
  t_lastError = {0, mayRecover ? CZQSocket::kHostLookUpFailed : CZQSocket::kHostNotFound};
  return -1;
}

std::int32_t CZQSocket::getLastError() { return t_lastError.code; }

SAnsiString CZQSocket::getLastErrorStr() {
  const auto [systemError, code] = t_lastError;
  const std::string text = code == kHostNotFound ? "Host not found"
                           : code == kHostLookUpFailed
                               ? "No name server answered"
                               : std::generic_category().message(systemError);
  return SAnsiString(text) << " (" << code << ')';
}

}  // namespace Nimbra500
