#pragma once

#include <memory>

#include "platform/broker/object.h"
#include "platform/broker/type_code.h"
#include "platform/broker/value.h"

// A value with its type code. It needs no ORB. Several threads may read, copy and extract from one
// any at once. An extraction succeeds when the types are equivalent, and otherwise leaves its
// target alone. What it gives by pointer stays the any's, and lives until the any changes or goes.
class VEK_API CORBA_Any {
 public:
  // Empty: its kind is CORBA_tk_null.
  CORBA_Any() = default;

  // The caller releases the type code.
  CORBA_TypeCode* type() const { return OBShare(_OB_type()); }

  // The type code, borrowed.
  CORBA_TypeCode* _OB_type() const { return m_type ? m_type.in() : OBBasicTypeCode(CORBA_tk_null); }

  bool check_type(const CORBA_TypeCode* type) const { return _OB_type()->equivalent(type); }

  // The text of a wide string, whatever its bound; null for any other value.
  const CORBA_WChar* _OB_wideText() const { return m_wideText; }

  // The standard mapping's spelling of a boolean; a plain `bool` does the same.
  struct from_boolean {
    explicit from_boolean(bool from) : value(from) {}
    bool value;
  };
  struct to_boolean {
    explicit to_boolean(bool& to) : value(to) {}
    bool& value;
  };

  // What the operators stand on. The getters give false or null for another type.
  void _OB_setNumber(CORBA_TypeCode* type, const void* number, std::size_t size);
  bool _OB_getNumber(const CORBA_TypeCode* type, void* number, std::size_t size) const;
  void _OB_setValue(CORBA_TypeCode* type, OBValue value);
  const void* _OB_getValue(const CORBA_TypeCode* type, const OBConstructedInfo& info) const;

  // Gives the held reference as the class `id`. If it lacks that, the any keeps what `narrow`
  // makes.
  using Narrower = CORBA_Object* (*)(CORBA_Object*);
  bool _OB_getObject(const CORBA_TypeCode* type, const char* id, Narrower narrow,
                     void*& part) const;

 private:
  class Content;

  friend VEK_API void operator<<=(CORBA_Any& any, const CORBA_WChar* text);
  friend VEK_API bool operator>>=(const CORBA_Any& any, const CORBA_WChar*& text);
  friend VEK_API void OBMarshal(const CORBA_Any& any, OBOutput& out);
  friend VEK_API void OBUnmarshal(CORBA_Any& any, OBInput& in);

  // The type decides which of the other three holds the value. Copies share the content.
  CORBA_TypeCode_var m_type;
  CORBA_ULongLong m_number = 0;
  CORBA_WString_var m_wideText;
  std::shared_ptr<Content> m_content;
};

using CORBA_Any_var = OBSeqVar<CORBA_Any>;

VEK_API void OBMarshal(const CORBA_Any& any, OBOutput& out);
VEK_API void OBUnmarshal(CORBA_Any& any, OBInput& in);

// A number or a boolean. Its C++ type alone decides the kind: nothing is converted.
template <class T>
concept OBBasic = std::is_same_v<T, bool> ||(OBNumber<T> && !std::is_enum_v<T>);

template <OBBasic T>
constexpr CORBA_TCKind OBKindOf() {
  constexpr bool kSigned = std::is_signed_v<T>;
  if (std::is_same_v<T, bool>) return CORBA_tk_boolean;
  if (std::is_floating_point_v<T>) return sizeof(T) == 4 ? CORBA_tk_float : CORBA_tk_double;
  if (sizeof(T) == 1) return std::is_same_v<T, char> ? CORBA_tk_char : CORBA_tk_octet;
  if (sizeof(T) == 2) return kSigned ? CORBA_tk_short : CORBA_tk_ushort;
  if (sizeof(T) == 4) return kSigned ? CORBA_tk_long : CORBA_tk_ulong;
  return kSigned ? CORBA_tk_longlong : CORBA_tk_ulonglong;
}

template <OBBasic T>
void operator<<=(CORBA_Any& any, T value) {
  any._OB_setNumber(OBBasicTypeCode(OBKindOf<T>()), &value, sizeof value);
}
template <OBBasic T>
bool operator>>=(const CORBA_Any& any, T& value) {
  return any._OB_getNumber(OBBasicTypeCode(OBKindOf<T>()), &value, sizeof value);
}
inline void operator<<=(CORBA_Any& any, CORBA_Any::from_boolean from) { any <<= from.value; }
inline bool operator>>=(const CORBA_Any& any, CORBA_Any::to_boolean to) { return any >>= to.value; }

// These insertions copy, or add a reference. A null text raises CORBA_BAD_PARAM.
VEK_API void operator<<=(CORBA_Any& any, const char* text);
VEK_API void operator<<=(CORBA_Any& any, const CORBA_WChar* text);
VEK_API void operator<<=(CORBA_Any& any, const CORBA_Any& inner);
VEK_API void operator<<=(CORBA_Any& any, CORBA_Object* object);
VEK_API bool operator>>=(const CORBA_Any& any, const char*& text);
VEK_API bool operator>>=(const CORBA_Any& any, const CORBA_WChar*& text);
VEK_API bool operator>>=(const CORBA_Any& any, const CORBA_Any*& inner);
VEK_API bool operator>>=(const CORBA_Any& any, CORBA_Object*& object);

// Generated operators are one line each.
//
// A record, union, sequence or exception:
//   void operator<<=(CORBA_Any& any, const Pair& v) { OBInsert(any, _tc_Pair, new Pair(v)); }
//   void operator<<=(CORBA_Any& any, Pair* v) { OBInsert(any, _tc_Pair, v); }
//   bool operator>>=(const CORBA_Any& any, const Pair*& v) { return OBExtract(any, _tc_Pair, v); }
template <class T>
void OBInsert(CORBA_Any& any, CORBA_TypeCode* type, T* adopted) {
  any._OB_setValue(type, OBValue(adopted));
}
template <class T>
bool OBExtract(const CORBA_Any& any, const CORBA_TypeCode* type, const T*& value) {
  const void* held = any._OB_getValue(type, kOBInfo<T>);
  if (held) value = static_cast<const T*>(held);
  return held != nullptr;
}

// An enumeration:
//   void operator<<=(CORBA_Any& any, Kind v) { OBInsertEnum(any, _tc_Kind, v); }
//   bool operator>>=(const CORBA_Any& any, Kind& v) { return OBExtractEnum(any, _tc_Kind, v); }
template <OBNumber T>
void OBInsertEnum(CORBA_Any& any, CORBA_TypeCode* type, T value) {
  any._OB_setNumber(type, &value, sizeof value);
}
template <OBNumber T>
bool OBExtractEnum(const CORBA_Any& any, const CORBA_TypeCode* type, T& value) {
  return any._OB_getNumber(type, &value, sizeof value);
}

// An interface:
//   void operator<<=(CORBA_Any& any, Store* v) { OBInsertObject(any, _tc_Store, OBShare(v)); }
//   void operator<<=(CORBA_Any& any, Store** v) { OBInsertObject(any, _tc_Store, *v); }
//   bool operator>>=(const CORBA_Any& any, Store*& v) { return OBExtractObject(any, _tc_Store, v);
//   }
VEK_API void OBInsertObject(CORBA_Any& any, CORBA_TypeCode* type, CORBA_Object* adopted);
template <class T>
bool OBExtractObject(const CORBA_Any& any, const CORBA_TypeCode* type, T*& object) {
  const auto narrow = [](CORBA_Object* held) -> CORBA_Object* {
    return OBUncheckedNarrow<T>(held);
  };
  void* part = nullptr;
  if (!any._OB_getObject(type, T::_OB_id, narrow, part)) return false;
  object = static_cast<T*>(part);
  return true;
}
