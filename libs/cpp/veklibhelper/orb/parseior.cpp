/*
 * Turns a stringified object reference into the socket addresses it offers, and uses them to
 * decide whether a connection target is a known server. VerifyGLTConnection compares names first
 * and has a server's reference parsed only after a partial match, through ReferenceNamesHost and
 * ParseIOR. IsPropFormat and ParsePropFormatStr stand apart from this: they recognise and split
 * text that holds references between percent signs.
 */
#include "veklibhelper/parseior.h"

#include <algorithm>

#include "platform/base/resources.h"
#include "platform/base/string_helper.h"
#include "platform/base/trace.h"
#include "platform/broker/iiop.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using Addresses = std::list<CZQSocket::Address>;

constexpr char kTraceSource[] = "parseior";
constexpr std::string_view kIorPrefix = "IOR:";
constexpr std::int32_t kDefaultPort = 6400;
constexpr std::uint32_t kBadReferenceText = 42159;

// Reads an encapsulated `value`. Gives the family whose code may follow it.
template <class T>
std::uint16_t ReadWithFamily(const OBFixSeq<CORBA_Octet>& encapsulation, T& value) {
  OBInput in(encapsulation);
  in.ReadByteOrder();
  OBUnmarshal(value, in);
  // The family code is optional. Data that ends right after the value has 0 converted in its
  // place.
  return OBFamilyCodeToFamily(in.AtHand() != 0 ? in.Read<CORBA_UShort>() : 0);
}

void AppendProfile(const IOP_TaggedProfile& profile, Addresses& addresses) {
  IIOP_ProfileBody body;
  const std::uint16_t family = ReadWithFamily(profile.profile_data, body);

  // A server that listens for SSL alone puts port 0 here, and its real addresses in components.
  OBVarSeq<IIOP_ListenPoint> own;
  if (body.port == 0) own = OBSslListenPoints(body);
  // Covers a nonzero port as well as port 0 without SSL listen points, so a profile adds at least
  // one address.
  if (own.length() == 0) own.append({body.host, body.port});
  for (const auto& point : own) addresses.push_back({point.host.in(), point.port, family});

  for (const IOP_TaggedComponent& component : body.components) {
    if (component.tag != IOP_TAG_ALTERNATE_IIOP_ADDRESS) continue;
    IIOP_ListenPoint point;
    const std::uint16_t pointFamily = ReadWithFamily(component.component_data, point);
    addresses.push_back({point.host.in(), point.port, pointFamily});
  }
}

bool ReferenceNamesHost(const SAnsiString& reference, const SWCharString& host) {
  Addresses addresses;
  // A malformed reference is traced and does not stop the check of the other servers. Exceptions
  // of other types pass to the caller.
  try {
    ParseIOR(reference.c_str(), addresses);
  } catch (const CORBA_INV_OBJREF&) {
    VEK_TRACE(ResourceText(kBadReferenceText));
  }
  return std::ranges::any_of(addresses, [&](const CZQSocket::Address& address) {
    return CZQSocket::matchhosts(host, address.host, kDefaultPort);
  });
}

}  // namespace

// Appends to `addresses` without clearing it, in the order of the profiles. Null adds nothing,
// while text without the prefix throws.
void ParseIOR(const char* ior, Addresses& addresses) {
  if (!ior) return;
  if (!std::string_view(ior).starts_with(kIorPrefix)) throw CORBA_INV_OBJREF();

  const OBFixSeq<CORBA_Octet> octets = OBAsciiToOctets(ior + kIorPrefix.size());
  OBInput in(octets);
  // The byte-order octet comes first in the data, and the unmarshalling depends on it.
  in.ReadByteOrder();
  IOP_IOR reference;
  OBUnmarshal(reference, in);

  for (const IOP_TaggedProfile& profile : reference.profiles) {
    if (profile.tag == IOP_TAG_INTERNET_IOP || profile.tag == FSSLIOP_TAG_FREESSL_IOP) {
      AppendProfile(profile, addresses);
    }
  }
}

bool VerifyGLTConnection(const SWCharStringCI& target, const SWCharStringCI& serverName,
                         const ZQMap<SWCharStringCI, SAnsiString>& knownServers) {
  // A target that starts with '@' is compared as a whole with this server's own name; the known
  // servers are not consulted.
  if (target.starts_with(u'@')) return target.equalsNoCase(serverName);

  SWCharString host;
  std::int32_t port = -1;
  // The split runs inside the assertion's argument and fills `host`, which the partial match below
  // needs.
  VEK_ASSERT(CZQSocket::splitNamePort(target, host, port), ReportedAs("rc"));

  for (const auto& [known, reference] : knownServers) {
    bool partial = false;
    if (CZQSocket::matchhosts(target, known, kDefaultPort, &partial)) return true;
    // The names differ only by a domain, so the server's own reference decides.
    if (partial && !reference.empty() && ReferenceNamesHost(reference, host)) return true;
  }
  return false;
}

// "%abc%" gives the name "abc". "%%" is too short to be a reference, and then `name` is emptied.
bool IsPropFormat(const SWCharString& text, SWCharString& name) {
  const bool isReference = text.size() >= 3 && text.starts_with(u'%') && text.ends_with(u'%');
  name = isReference ? text.substr(1, text.size() - 2) : SWCharString();
  return isReference;
}

int ParsePropFormatStr(const SWCharString& text, ZQArray<SWCharString>& pieces) {
  const ZQArray<SWCharString> fields = SplitString(text, u'%');
  pieces.clear();
  bool isReference = false;
  for (const SWCharString& field : fields) {
    // Fields alternate between plain text and reference, starting with plain text. "a%b%c" splits
    // into a, b and c and gives the pieces "a", "%b%" and "c". An empty field in a reference's
    // place stands for a single "%", while an empty plain field is dropped.
    if (isReference) {
      pieces.push_back(field.empty() ? SWCharString(u"%") : SWCharString(u"%") + field + u'%');
    } else if (!field.empty()) {
      pieces.push_back(field);
    }
    isReference = !isReference;
  }
  return static_cast<int>(pieces.size());
}

}  // namespace Veklibhelper500
