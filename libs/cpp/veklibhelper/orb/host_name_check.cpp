#include "veklibhelper/orb/host_name_check.h"

#include <algorithm>

#include "platform/base/resources.h"
#include "platform/base/socket.h"
#include "platform/base/string_helper.h"
#include "veklibhelper/orb/log_events.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

constexpr char kTraceSource[] = "oci_config";
constexpr std::uint32_t kAddressMismatchText = 65249;

struct Host {
  bool Resolve() { return CZQSocket::getipaddresses(name, addresses); }
  SWCharString AddressList() const { return SWCharString(u" ") + JoinStrings(addresses, u" "); }

  SWCharString name;
  ZQArray<SWCharString> addresses;
};

void ReportHostAddressMismatch(const Host& canonical, const Host& host) {
  const SWCharString message = ResourceText(kAddressMismatchText, canonical.name, host.name,
                                            host.AddressList(), canonical.AddressList());
  VEK_ASSERT(false, message);
  LogSetUpEvent(kLogError, message);
}

}  // namespace

void CheckHostName() {
  Host canonical;
  Host host;
  if (CZQSocket::gethostbyname(canonical.name) == -1 || CZQSocket::gethostname(host.name) != 0 ||
      host.name.equalsNoCase(canonical.name)) {
    return;
  }

  if (!host.Resolve()) {
    VEK_TRACE(
        "Warning: The hostName %1 does not map to any ip address but the canonical name %2 does.",
        host.name, canonical.name);
  } else if (!canonical.Resolve()) {
    VEK_TRACE(
        "Warning: The canonical name %1 does not map to any ip address but the hostName %2 does.",
        canonical.name, host.name);
  } else if (!std::ranges::is_permutation(host.addresses, canonical.addresses,
                                          &SWCharString::equalsNoCase)) {
    ReportHostAddressMismatch(canonical, host);
  }
}

}  // namespace Veklibhelper500
