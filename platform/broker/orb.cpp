#include "platform/broker/orb.h"

#include <strings.h>

#include <bit>

#include "platform/base/mutex.h"
#include "platform/broker/internal/adapter.h"
#include "platform/broker/internal/binding.h"
#include "platform/broker/internal/engine.h"
#include "platform/broker/internal/interceptor_registry.h"
#include "platform/broker/internal/servant_table.h"
#include "platform/broker/oci.h"

namespace {

constexpr std::string_view kIorPrefix = "IOR:";

// The one T of the process, for as long as someone holds it.
template <class T>
class SoleInstance {
 public:
  OBObjVar<T> Find() {
    const std::lock_guard lock(m_mutex);
    return Share();
  }

  template <class Make>
  T* FindOrMake(Make make) {
    const std::lock_guard lock(m_mutex);
    T* found = Share();
    return found ? found : m_instance = make();
  }

  void Withdraw(const T* dying) {
    const std::lock_guard lock(m_mutex);
    if (m_instance == dying) m_instance = nullptr;
  }

 private:
  T* Share() VEK_REQUIRES(m_mutex) {
    return m_instance && m_instance->_OB_tryIncRef() ? m_instance : nullptr;
  }

  Nimbra500::Mutex m_mutex;
  T* m_instance VEK_GUARDED_BY(m_mutex) = nullptr;
};

constinit SoleInstance<CORBA_ORB> g_orb;
constinit SoleInstance<CORBA_BOA> g_boa;

bool StartsWith(const char* text, std::string_view prefix) {
  return strncasecmp(text, prefix.data(), prefix.size()) == 0;
}

IOP_IOR ParseReference(const char* text) {
  // "rir" names one of omniORB's own objects, not an address.
  if (StartsWith(text, "corbaloc:") && !StartsWith(text, "corbaloc:rir:")) {
    return broker::LocationToIor(text);
  }
  if (!StartsWith(text, kIorPrefix)) OBRaiseBadParam("unknown scheme");

  const OBFixSeq<CORBA_Octet> octets = OBAsciiToOctets(text + kIorPrefix.size());
  OBInput in(octets);
  in.ReadByteOrder();
  IOP_IOR ior;
  OBUnmarshal(ior, in);
  return ior;
}

template <class T>
CORBA_ULong PolicyValue(const CORBA_Any& any) {
  T value{};
  if (!(any >>= value)) throw CORBA_INV_POLICY("the value is not of the policy's type");
  return value;
}

}  // namespace

CORBA_ORB* CORBA_ORB_init() {
  CORBA_ORB_var orb = g_orb.FindOrMake([] { return new CORBA_ORB; });
  broker::RunInitializers();
  return orb._retn();
}

CORBA_ORB* CORBA_ORB_init(int&, char**, const char*, const char*) { return CORBA_ORB_init(); }

CORBA_ORB::CORBA_ORB() {
  // What the last ORB was given goes with it, so that a host can set the broker up again. Its
  // references keep the policies and the interceptors until then.
  CORBA_PolicyManager::_OB_instance().set_policy_overrides({});
  broker::DropInterceptors();
  register_initial_reference("ORBPolicyManager", &CORBA_PolicyManager::_OB_instance());
  register_initial_reference("OCICurrent", CORBA_Object_var(new OCI_Current));
}

CORBA_ORB::~CORBA_ORB() { g_orb.Withdraw(this); }

OBObjVar<CORBA_ORB> CORBA_ORB::_OB_instance() { return g_orb.Find(); }

CORBA_BOA* CORBA_ORB::BOA_init() {
  return g_boa.FindOrMake([] { return new CORBA_BOA; });
}

CORBA_BOA* CORBA_ORB::BOA_init(int&, char**, const char*) { return BOA_init(); }

char* CORBA_ORB::object_to_string(const CORBA_Object* object) {
  OBOutput out;
  OBMarshalFields(out, std::endian::native == std::endian::little, object);
  return CORBA_string_dup((std::string(kIorPrefix) + OBOctetsToAscii(out.Octets())).c_str());
}

CORBA_Object* CORBA_ORB::string_to_object(const char* text) {
  try {
    return broker::ToObject(ParseReference(text ? text : ""))._retn();
  } catch (const CORBA_SystemException& exception) {
    throw CORBA_INV_OBJREF(std::string("not an object reference: ") + exception.reason());
  }
}

void CORBA_ORB::connect(CORBA_Object* servant) {
  auto* skeleton = dynamic_cast<CORBA_Object_skel*>(servant);
  if (!skeleton) OBRaiseBadParam("only a servant can be connected");
  broker::ServantTable::Instance().ConnectAndKeep(*skeleton);
}

void CORBA_ORB::disconnect(CORBA_Object* servant) {
  if (const auto* skeleton = dynamic_cast<CORBA_Object_skel*>(servant)) {
    broker::ServantTable::Instance().Disconnect(*skeleton);
  }
}

CORBA_Object* CORBA_ORB::resolve_initial_references(const char* name) {
  const std::lock_guard lock(m_mutex);
  const auto found = m_initialReferences.find(name);
  if (found == m_initialReferences.end()) throw InvalidName();
  return OBShare(found->second.in());
}

void CORBA_ORB::register_initial_reference(const char* name, CORBA_Object* object) {
  const std::lock_guard lock(m_mutex);
  m_initialReferences[name] = OBShare(object);
}

CORBA_Policy* CORBA_ORB::create_policy(CORBA_PolicyType type, const CORBA_Any& value) {
  switch (type) {
    case OB_PROTOCOL_POLICY:
      return new OB_ProtocolPolicy(PolicyValue<CORBA_ULong>(value));
    case OB_CONNECTION_REUSE_POLICY:
    case OB_RECONNECT_POLICY:
      return new CORBA_Policy(type, PolicyValue<bool>(value));
    case OB_TIMEOUT_POLICY:
    case OB_CONNECTIONPOOL_POLICY:
      return new CORBA_Policy(type, PolicyValue<CORBA_ULong>(value));
    default:
      throw CORBA_INV_POLICY("unknown policy type");
  }
}

CORBA_BOA::~CORBA_BOA() { g_boa.Withdraw(this); }

OBObjVar<CORBA_BOA> CORBA_BOA::_OB_instance() { return g_boa.Find(); }

CORBA_BOA::ConcModel CORBA_BOA::conc_model() const { return broker::ChosenThreadModel().model; }

void CORBA_BOA::conc_model(ConcModel model) { broker::ChosenThreadModel().model = model; }

CORBA_ULong CORBA_BOA::conc_model_thread_pool() const {
  return broker::ChosenThreadModel().poolSize;
}

void CORBA_BOA::conc_model_thread_pool(CORBA_ULong threads) {
  if (threads == 0) OBRaiseBadParam("a pool needs a thread");
  broker::ChosenThreadModel().poolSize = threads;
}

OCI_AccRegistry* CORBA_BOA::get_acc_registry() const { return new OCI_AccRegistry; }

void CORBA_BOA::impl_is_ready() {
  broker::StartListening();
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [this] { return m_deactivated; });
}

void CORBA_BOA::deactivate_impl() {
  const std::lock_guard lock(m_mutex);
  m_deactivated = true;
  m_changed.notify_all();
}
