#include "platform/broker/internal/binding.h"

#include "platform/broker/iiop.h"
#include "platform/broker/internal/engine.h"
#include "platform/broker/internal/servant_table.h"
#include "platform/broker/internal/streams.h"
#include "platform/broker/internal/translate.h"

namespace {

constexpr char kUnusable[] = "the reference has no usable profile";

constexpr void (*kMarshalIor)(const IOP_IOR&, OBOutput&) = OBMarshal;

// omniORB's check of a count of code sets overflows, and it then allocates up to 16 GiB for them.
void CheckCodeSets(const OBVarSeq<IOP_TaggedComponent>& components) {
  for (const IOP_TaggedComponent& component : components) {
    if (component.tag != IOP::TAG_CODE_SETS) continue;
    OBInput in(component.component_data);
    in.ReadByteOrder();
    CORBA_ULong narrow = 0, wide = 0;
    OBFixSeq<CORBA_ULong> narrowConversions, wideConversions;
    OBUnmarshalFields(in, narrow, narrowConversions, wide, wideConversions);
  }
}

// Reads the profiles that omniORB will: the first for IIOP, and the bare lists of components.
void CheckProfiles(const IOP_IOR& ior) try {
  bool hasIiop = false;
  for (const IOP_TaggedProfile& profile : ior.profiles) {
    OBInput in(profile.profile_data);
    IIOP_ProfileBody body;
    if (profile.tag == IOP_TAG_INTERNET_IOP && !std::exchange(hasIiop, true)) {
      in.ReadByteOrder();
      OBUnmarshal(body, in);
    } else if (profile.tag == IOP::TAG_MULTIPLE_COMPONENTS) {
      in.ReadByteOrder();
      OBUnmarshal(body.components, in);
    }
    CheckCodeSets(body.components);
  }
} catch (const CORBA_MARSHAL&) {
  throw CORBA_INV_OBJREF(kUnusable);
}

// Throws if omniORB cannot decode the profiles. Left to find that out while it makes a reference,
// it would leak them.
void DecodeProfiles(cdrStream& stream) {
  IOP::IOR read;
  read <<= stream;
  for (CORBA::ULong i = 0; i < read.profiles.length(); ++i) {
    if (read.profiles[i].tag != IOP::TAG_INTERNET_IOP) continue;
    const omniIOR_var trial =
        new omniIOR(CORBA::string_dup(read.type_id), new IOP::TaggedProfileList(read.profiles));
    trial->addr_selected_profile_index(static_cast<CORBA::Long>(i));
    trial->getIORInfo();
    return;
  }
}

CORBA::Object* Import(const IOP_IOR& ior) {
  CheckProfiles(ior);
  broker::StartEngine();
  cdrMemoryStream stream;
  broker::Body(broker::BodyWriter::Of<kMarshalIor>(ior)).CopyTo(stream);
  try {
    DecodeProfiles(stream);
    stream.rewindInputPtr();
    return CORBA::Object::_unmarshalObjRef(stream);
  } catch (const CORBA::SystemException&) {
    throw CORBA_INV_OBJREF(kUnusable);
  }
}

}  // namespace

OBBinding::OBBinding(IOP_IOR ior, std::optional<CORBA_ULong> timeout)
    : m_ior(std::move(ior)), m_timeout(timeout) {}

OBBinding::~OBBinding() {
  if (CORBA::Object* target = m_target.load()) CORBA::release(target);
}

VEK_HOT omniObjRef& OBBinding::Target() {
  const CORBA_ULong timeout = m_timeout.value_or(broker::DefaultTimeout());
  CORBA::Object* target = m_target.load(std::memory_order_acquire);
  if (!target || m_appliedTimeout.load(std::memory_order_acquire) != timeout) {
    target = Prepare(timeout);
  }
  return *target->_PR_getobj();
}

CORBA::Object* OBBinding::Prepare(CORBA_ULong timeout) {
  const std::lock_guard lock(m_mutex);
  CORBA::Object* target = m_target.load(std::memory_order_relaxed);
  if (!target) {
    target = Import(m_ior);
    m_target.store(target, std::memory_order_release);
  }
  if (m_appliedTimeout.load(std::memory_order_relaxed) != timeout) {
    omniORB::setClientCallTimeout(target, timeout);
    m_appliedTimeout.store(timeout, std::memory_order_release);
  }
  return target;
}

namespace broker {

CORBA_Object_var ToObject(IOP_IOR ior) {
  if (ior.profiles.length() == 0) return nullptr;
  if (const auto servant = ServantTable::Instance().Find(ior)) return servant;
  CORBA_Object_var object = new CORBA_Object;
  object->_OB_bind(std::make_shared<OBBinding>(std::move(ior)));
  return object;
}

IOP_IOR ToIor(CORBA::Object* object) {
  cdrMemoryStream stream;
  CORBA::Object::_marshalObjRef(object, stream);
  OBInput in({static_cast<const CORBA_Octet*>(stream.bufPtr()), stream.bufSize()});
  IOP_IOR ior;
  OBUnmarshal(ior, in);
  return ior;
}

IOP_IOR LocationToIor(const char* location) {
  CORBA::ORB& orb = StartEngine();
  return Translated([&] { return ToIor(CORBA::Object_var(orb.string_to_object(location))); });
}

}  // namespace broker
