#include "platform/broker/iiop.h"

#include "platform/broker/internal/binding.h"

namespace {

// The standard's two ways to name an SSL address: a port on the profile's own host, and a list of
// security mechanisms whose transport has addresses of its own.
constexpr IOP_ComponentId kSslPortTag = 20;
constexpr IOP_ComponentId kMechanismListTag = 33;
constexpr IOP_ComponentId kTlsTransportTag = 36;

// Both forms begin with what the server supports and what it requires.
template <class T>
T ReadAfterSecurityOptions(const IOP_TaggedComponent& component) {
  OBInput in(component.component_data);
  in.ReadByteOrder();
  CORBA_UShort supported = 0;
  CORBA_UShort required = 0;
  T value{};
  OBUnmarshalFields(in, supported, required, value);
  return value;
}

// The transport of the preferred mechanism; an untagged component if the list is empty.
IOP_TaggedComponent FirstTransport(const IOP_TaggedComponent& mechanismList) {
  OBInput in(mechanismList.component_data);
  in.ReadByteOrder();
  bool stateful = false;
  CORBA_ULong count = 0;
  CORBA_UShort required = 0;
  IOP_TaggedComponent transport;
  OBUnmarshalFields(in, stateful, count);
  if (count != 0) OBUnmarshalFields(in, required, transport);
  return transport;
}

}  // namespace

void OBUnmarshal(IOP_TaggedComponent& component, OBInput& in) {
  OBUnmarshalFields(in, component.tag, component.component_data);
}

void OBUnmarshal(IIOP_ProfileBody& body, OBInput& in) {
  IIOP_Version& version = body.iiop_version;
  OBUnmarshalFields(in, version.major, version.minor, body.host, body.port, body.object_key);
  body.components.length(0);
  if (version.major > 1 || version.minor > 0) OBUnmarshal(body.components, in);
}

void OBUnmarshal(IIOP_ListenPoint& point, OBInput& in) {
  OBUnmarshalFields(in, point.host, point.port);
}

OBVarSeq<IIOP_ListenPoint> OBSslListenPoints(const IIOP_ProfileBody& body) {
  using Points = OBVarSeq<IIOP_ListenPoint>;
  Points points;
  // The two forms may repeat each other.
  const auto add = [&](const IIOP_ListenPoint& point) {
    const auto isSame = [&](const IIOP_ListenPoint& known) {
      return known.port == point.port && known.host.view() == point.host.view();
    };
    if (std::ranges::none_of(points, isSame)) points.append(point);
  };
  for (const IOP_TaggedComponent& component : body.components) {
    if (component.tag == kSslPortTag) {
      add({body.host, ReadAfterSecurityOptions<CORBA_UShort>(component)});
    } else if (component.tag == kMechanismListTag) {
      const IOP_TaggedComponent transport = FirstTransport(component);
      if (transport.tag != kTlsTransportTag) continue;
      for (const auto& point : ReadAfterSecurityOptions<Points>(transport)) add(point);
    }
  }
  return points;
}

OBVarSeq<IIOP_ListenPoint> OBSslListenPoints(const CORBA_Object& object) {
  OBVarSeq<IIOP_ListenPoint> points;
  const std::shared_ptr<OBBinding> binding = object._OB_binding();
  if (!binding) return points;
  for (const IOP_TaggedProfile& profile : binding->Ior().profiles) {
    if (profile.tag != IOP_TAG_INTERNET_IOP) continue;
    OBInput in(profile.profile_data);
    in.ReadByteOrder();
    IIOP_ProfileBody body;
    OBUnmarshal(body, in);
    for (const IIOP_ListenPoint& point : OBSslListenPoints(body)) points.append(point);
  }
  return points;
}
