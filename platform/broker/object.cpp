#include "platform/broker/object.h"

#include "platform/broker/call.h"
#include "platform/broker/internal/binding.h"
#include "platform/broker/policy.h"

CORBA_Object::CORBA_Object() = default;

CORBA_Object::~CORBA_Object() = default;

bool CORBA_Object::_is_a(const char* id) { return _OB_narrowHelp(id) || _OB_remoteIsA(id); }

bool CORBA_Object::_non_existent() {
  try {
    return OBCall<&CORBA_Object::_non_existent>(*this, "_non_existent");
  } catch (const CORBA_OBJECT_NOT_EXIST&) {
    return true;
  }
}

bool CORBA_Object::_is_local() const { return false; }

CORBA_Object* CORBA_Object::_set_policy_overrides(const CORBA_PolicyList& policies,
                                                  CORBA_SetOverrideType how) {
  if (_is_local()) return OBShare(this);
  if (!m_binding) throw CORBA_NO_IMPLEMENT();

  std::optional<CORBA_ULong> timeout;
  if (how == CORBA_ADD_OVERRIDE) timeout = m_binding->Timeout();
  for (const CORBA_Policy* policy : policies) {
    if (!policy) OBRaiseBadParam("a policy is nil");
    if (policy->policy_type() != OB_TIMEOUT_POLICY) {
      throw CORBA_NO_PERMISSION("this policy cannot be set on one reference");
    }
    timeout = policy->value();
  }

  CORBA_Object_var copy = new CORBA_Object;
  copy->_OB_bind(std::make_shared<OBBinding>(m_binding->Ior(), timeout));
  return copy._retn();
}

const char* CORBA_Object::_OB_typeId() const { return _OB_id; }

void* CORBA_Object::_OB_narrowHelp(const char* id) const {
  return std::strcmp(id, _OB_id) == 0 ? const_cast<CORBA_Object*>(this) : nullptr;
}

bool CORBA_Object::_OB_remoteIsA(const char* id) {
  return m_binding && OBCall<&CORBA_Object::_is_a>(*this, "_is_a", id);
}

void CORBA_Object::_OB_copyFrom(const CORBA_Object* other) { _OB_bind(other->_OB_binding()); }

void CORBA_Object::_OB_bind(std::shared_ptr<OBBinding> binding) { m_binding = std::move(binding); }

VEK_HOT std::shared_ptr<OBBinding> CORBA_Object::_OB_binding() const { return m_binding; }

void OBMarshal(const CORBA_Object* object, OBOutput& out) {
  if (!object) return OBMarshal(IOP_IOR(), out);
  const std::shared_ptr<OBBinding> binding = object->_OB_binding();
  if (!binding) OBRaiseMarshal("an unbound or local object cannot be sent");
  OBMarshal(binding->Ior(), out);
}

void OBUnmarshal(CORBA_Object_var& object, OBInput& in) {
  IOP_IOR ior;
  OBUnmarshal(ior, in);
  object = broker::ToObject(std::move(ior));
}
