#pragma once

#include <cstring>
#include <memory>

#include "platform/broker/marshal.h"

class CORBA_Policy;
class OBBinding;

using CORBA_PolicyList = OBObjSeq<CORBA_Policy>;
enum CORBA_SetOverrideType { CORBA_SET_OVERRIDE, CORBA_ADD_OVERRIDE };

// The base of references, servants and the broker's own local objects. Several threads may call one
// reference at once. Generated form of an interface (call.h shows its operations):
//
//   class VEK_API Store2 : public virtual Store {     // or: public virtual CORBA_Object
//    public:
//     static constexpr char _OB_id[] = "IDL:Store2:1.0";
//     static Store2* _narrow(CORBA_Object* object) { return OBNarrow<Store2>(object); }
//     static Store2* _duplicate(Store2* object) { return OBShare(object); }
//     static Store2* _nil() { return nullptr; }
//     const char* _OB_typeId() const override { return _OB_id; }
//     void* _OB_narrowHelp(const char* id) const override { return OBNarrowHelp<Store>(this, id); }
//   };
//
// OBDuplicate, OBRelease, OBMarshal and OBUnmarshal serve every interface as they are.
class VEK_API CORBA_Object : public OBRefCount {
 public:
  static constexpr char _OB_id[] = "IDL:omg.org/CORBA/Object:1.0";

  // Unbound: calls raise CORBA_NO_IMPLEMENT, and it is of no other class than its own.
  CORBA_Object();
  ~CORBA_Object() override;

  static CORBA_Object* _narrow(CORBA_Object* object) { return OBShare(object); }
  static CORBA_Object* _duplicate(CORBA_Object* object) { return OBShare(object); }
  static CORBA_Object* _nil() { return nullptr; }

  // Asks the remote object, unless this one has the class.
  virtual bool _is_a(const char* id);

  // Asks the remote object. A server that cannot be reached raises; it does not give true.
  virtual bool _non_existent();

  // True for what is implemented in this process, where a call is a plain virtual call.
  virtual bool _is_local() const;

  // A new plain reference to the same object, and this one stays as it is. Its policies pass to
  // whatever is narrowed from it. Only a time-out can be set per reference: any other policy raises
  // CORBA_NO_PERMISSION. A local object gives itself.
  CORBA_Object* _set_policy_overrides(const CORBA_PolicyList& policies, CORBA_SetOverrideType how);

  virtual const char* _OB_typeId() const;

  // This object as the class with that id, or null. Adds no reference and asks nobody.
  virtual void* _OB_narrowHelp(const char* id) const;

  // Always a round trip for a bound reference; false for any other object.
  bool _OB_remoteIsA(const char* id);

  // Binds this object, which no other thread knows yet, to the target of `other`.
  void _OB_copyFrom(const CORBA_Object* other);
  void _OB_bind(std::shared_ptr<OBBinding> binding);

  // Null when unbound. A servant is connected by the question.
  virtual std::shared_ptr<OBBinding> _OB_binding() const;

 private:
  std::shared_ptr<OBBinding> m_binding;
};

using CORBA_Object_ptr = CORBA_Object*;
using CORBA_Object_var = OBObjVar<CORBA_Object>;

// `Bases` are the direct bases of `Self`, in IDL order; CORBA_Object where it has none.
template <class... Bases, class Self>
void* OBNarrowHelp(const Self* self, const char* id) {
  // A skeleton asks with the very id, which spares it the comparison.
  if (id == Self::_OB_id || std::strcmp(id, Self::_OB_id) == 0) return const_cast<Self*>(self);
  const auto ask = [id]<class Base>(const Base* base) { return base->Base::_OB_narrowHelp(id); };
  void* part = nullptr;
  static_cast<void>(((part = ask(static_cast<const Bases*>(self))) || ...));
  return part;
}

// A new reference of class T to `object`, which is taken to be of that interface. Nil gives nil.
template <class T>
T* OBUncheckedNarrow(CORBA_Object* object) {
  if (!object) return nullptr;
  if (void* part = object->_OB_narrowHelp(T::_OB_id)) return OBShare(static_cast<T*>(part));
  OBObjVar<T> stub = new T;
  stub->_OB_copyFrom(object);
  return stub._retn();
}

// The same, but nil when the object is not of the interface. Unless it has the class already, the
// remote object is asked, and that call may raise.
template <class T>
T* OBNarrow(CORBA_Object* object) {
  const bool fits =
      object && (object->_OB_narrowHelp(T::_OB_id) || object->_OB_remoteIsA(T::_OB_id));
  return fits ? OBUncheckedNarrow<T>(object) : nullptr;
}

// The base of the broker's own objects, which never leave the process.
template <class Self, class Base = CORBA_Object>
class OBLocalObject : public Base {
 public:
  using Base::Base;

  static Self* _narrow(CORBA_Object* object) { return OBShare(dynamic_cast<Self*>(object)); }
  static Self* _duplicate(Self* object) { return OBShare(object); }
  static Self* _nil() { return nullptr; }

  bool _non_existent() override { return false; }
  bool _is_local() const override { return true; }
};

// Writing a servant connects it; an object that is neither bound nor a servant raises
// CORBA_MARSHAL. Reading a reference to a servant of this process gives the servant itself.
VEK_API void OBMarshal(const CORBA_Object* object, OBOutput& out);
VEK_API void OBUnmarshal(CORBA_Object_var& object, OBInput& in);

// The reference that `object` held is released after the new one is stored.
template <std::derived_from<CORBA_Object> T>
void OBUnmarshal(OBObjVar<T>& object, OBInput& in) {
  CORBA_Object_var plain;
  OBUnmarshal(plain, in);
  object = OBUncheckedNarrow<T>(plain);
}

template <std::derived_from<CORBA_Object> T>
void OBUnmarshal(T*& object, OBInput& in) {
  OBObjVar<T> read;
  OBUnmarshal(read, in);
  std::swap(object, read.inout());
}
