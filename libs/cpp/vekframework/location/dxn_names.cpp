/*
 * Splits server names into host and port, and turns them into the forms under which a server can
 * be compared, cached and looked up. WithPort, DXNComparator and AliasesOf build on DXNHostPort,
 * so a missing port means the default one to all three. AliasesOf and AddressKeysOf also resolve
 * the host: where that fails, the first still gives the name itself, the second gives nothing.
 */
#include "vekframework/location/dxn_names.h"

#include "platform/base/socket.h"
#include "platform/base/string_helper.h"
#include "platform/base/trace.h"
#include "vekframework/DXNComparator.h"
#include "vekframework/ServerSpec.h"
#include "veklibhelper/cluster_cache.h"
#include "veklibhelper/server/short_host_name.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "DXNServerHandler";

// Leaves in `host` the form that was tried last.
ZQArray<SWCharString> ResolveFullOrShort(SWCharString& host) {
  // Each failed look-up shortens `host` in place. The loop ends without addresses once
  // ShortHostName has no form left to offer.
  ZQArray<SWCharString> addresses;
  while (!CZQSocket::getipaddresses(host, addresses)) {
    VEK_TRACE("buildDXNInfo(): host %1 not found, try short form name", host);
    const auto shortName = ShortHostName(host);
    if (!shortName) return {};
    host = *shortName;
  }
  return addresses;
}

}  // namespace

// A malformed port leaves by the early return with `hasPort` still true, so WithPort gives such a
// name back unchanged. After any other result, a port still at its initial value means that the
// name had none: "box" gets DEFAULT_PORT and a false `hasPort`, while "box:1234" keeps both as
// they are.
DXNHostPort::DXNHostPort(const SWCharString& name) {
  const auto result = CZQSocket::splitNamePortDetailed(name, host, port);
  if (result == CZQSocket::SplitResult::kMalformedPort || port != kMalformedPort) return;
  port = ServerSpec::DEFAULT_PORT;
  hasPort = false;
}

SWCharString WithPort(const SWCharString& name) {
  const DXNHostPort parts(name);
  return parts.hasPort ? name : CZQSocket::appendPort(parts.host, parts.port);
}

// Ports count before hosts, so "b:1" sorts ahead of "a:2". With the default port filled in, "box"
// equals "BOX" followed by that port.
int DXNComparator(const SWCharString& left, const SWCharString& right) {
  if (left.equalsNoCase(right)) return 0;
  const DXNHostPort first(left);
  const DXNHostPort second(right);
  if (first.port != second.port) return first.port < second.port ? -1 : 1;
  return first.host.compareNoCase(second.host);
}

ZQArray<SWCharString> MembersOf(const SWCharString& name) {
  SWCharString cluster, members;
  if (!CGLTClusterCacheManager::IsClusterName(name) ||
      !CGLTClusterCacheManager().GetCachedMembers(name, cluster, members)) {
    return {name};
  }
  // Not ClusterListToSet: the order counts here, and so does a last member without its ";".
  return SStrTok(members, u";");
}

ZQSet<SWCharString> AliasesOf(const SWCharString& name) {
  ZQSet<SWCharString> aliases = {name};
  DXNHostPort server(name);
  if (server.port == DXNHostPort::kMalformedPort) return aliases;

  // This call may shorten `server.host`, so the address keys and the comparison below go by the
  // form that resolved, while the set keeps `name` as it was given.
  for (const SWCharString& address : ResolveFullOrShort(server.host)) {
    VEK_TRACE("buildDXNInfo: cache ip for host %1 = %2", server.host, address);
    aliases.insert(CZQSocket::appendPort(address, server.port));

    SWCharString canonicalName;
    if (address == server.host && CZQSocket::getcanonicalname(server.host, canonicalName)) {
      VEK_TRACE("buildDXNInfo: cache canonical name for host %1 = %2", server.host, canonicalName);
      aliases.insert(CZQSocket::appendPort(canonicalName, server.port));
    }
  }
  return aliases;
}

ZQArray<SWCharString> AddressKeysOf(const SWCharString& host, std::int32_t port) {
  ZQArray<SWCharString> addresses;
  if (!CZQSocket::getipaddresses(host, addresses)) return {};

  ZQArray<SWCharString> keys;
  for (const SWCharString& address : addresses) {
    keys.push_back(CZQSocket::appendPort(address, port));
    const bool isLoopback = CZQSocket::isNumericIPv4(address) ? CZQSocket::isLoopbackIPv4(address)
                                                              : CZQSocket::isLoopbackIPv6(address);
    ZQArray<SWCharString> ownAddresses;
    // The empty host asks for this machine's addresses, of which the first alone becomes a key,
    // directly after its loopback address.
    if (isLoopback && CZQSocket::getipaddresses({}, ownAddresses)) {
      keys.push_back(CZQSocket::appendPort(ownAddresses.front(), port));
    }
  }
  return keys;
}

}  // namespace Veklibhelper500
