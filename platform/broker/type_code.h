#pragma once

#include <atomic>
#include <memory>

#include "platform/broker/cursor.h"
#include "platform/broker/holders.h"

enum CORBA_TCKind : CORBA_ULong {
  CORBA_tk_null,
  CORBA_tk_void,
  CORBA_tk_short,
  CORBA_tk_long,
  CORBA_tk_ushort,
  CORBA_tk_ulong,
  CORBA_tk_float,
  CORBA_tk_double,
  CORBA_tk_boolean,
  CORBA_tk_char,
  CORBA_tk_octet,
  CORBA_tk_any,
  CORBA_tk_TypeCode,
  CORBA_tk_Principal,
  CORBA_tk_objref,
  CORBA_tk_struct,
  CORBA_tk_union,
  CORBA_tk_enum,
  CORBA_tk_string,
  CORBA_tk_sequence,
  CORBA_tk_array,
  CORBA_tk_alias,
  CORBA_tk_except,
  CORBA_tk_longlong,
  CORBA_tk_ulonglong,
  CORBA_tk_longdouble,
  CORBA_tk_wchar,
  CORBA_tk_wstring,
  CORBA_tk_fixed,
};

class OBTypeGraph;

// Describes an IDL type. It never changes, so any thread may use it.
class VEK_API CORBA_TypeCode final : public OBRefCount {
 public:
  explicit CORBA_TypeCode(std::unique_ptr<const OBTypeGraph> graph);
  ~CORBA_TypeCode() override;

  static CORBA_TypeCode* _duplicate(CORBA_TypeCode* type) { return OBShare(type); }
  static CORBA_TypeCode* _nil() { return nullptr; }

  CORBA_TCKind kind() const;

  // Empty for a kind that has none. The texts belong to the type code.
  const char* id() const;
  const char* name() const;

  // `equal` compares everything. `equivalent` looks through typedefs and ignores names, and ids
  // where one is missing. Both are false for nil.
  bool equal(const CORBA_TypeCode* other) const;
  bool equivalent(const CORBA_TypeCode* other) const;

  // The kind behind any typedefs.
  CORBA_TCKind _OB_realKind() const { return m_realKind; }
  const OBTypeGraph& _OB_graph() const { return *m_graph; }

 private:
  std::unique_ptr<const OBTypeGraph> m_graph;
  CORBA_TCKind m_realKind;
};

using CORBA_TypeCode_ptr = CORBA_TypeCode*;
using CORBA_TypeCode_var = OBObjVar<CORBA_TypeCode>;

// A type code kept as the hexadecimal text of its encapsulation, and built at its first use, once,
// by whichever thread. It needs no initialiser at load and stays usable until the process ends.
//
//   extern VEK_API const OBTypeCodeConst _tc_Pair;
//   constinit const OBTypeCodeConst _tc_Pair("010000000f000000...");
class VEK_API OBTypeCodeConst {
 public:
  constexpr explicit OBTypeCodeConst(const char* hex) : m_hex(hex) {}

  // The type code is borrowed.
  operator CORBA_TypeCode*() const;
  CORBA_TypeCode* operator->() const { return *this; }

 private:
  const char* m_hex;
  mutable std::atomic<CORBA_TypeCode*> m_type{nullptr};
};

extern VEK_API const OBTypeCodeConst CORBA__tc_Object;

// The type code of a kind that has no parameters, or of an unbounded string or wide string. It is
// borrowed and lives for ever. Null for the other kinds.
VEK_API CORBA_TypeCode* OBBasicTypeCode(CORBA_TCKind kind);

// Nil raises CORBA_BAD_PARAM. Value types, and types nested beyond reason, raise CORBA_MARSHAL.
VEK_API void OBMarshal(const CORBA_TypeCode* type, OBOutput& out);
VEK_API void OBUnmarshal(CORBA_TypeCode_var& type, OBInput& in);
