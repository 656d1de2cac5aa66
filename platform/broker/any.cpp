#include "platform/broker/any.h"

#include <mutex>

#include "platform/base/mutex.h"
#include "platform/broker/internal/transcode.h"
#include "platform/broker/internal/type_graph.h"

// A value that is neither a number nor a wide text. It never changes, so copies of an any share it.
class CORBA_Any::Content {
 public:
  explicit Content(OBValue value) : m_value(std::move(value)) {}

  // Keeps the value as octets until someone says which class it is to have.
  Content(const CORBA_TypeCode& type, OBInput& in) {
    OBOutput out;
    broker::Transcode(type, in, out);
    m_octets.assign(out.Octets().begin(), out.Octets().end());
  }

  void Write(const CORBA_TypeCode& type, OBOutput& out) const {
    if (m_value.Get()) return m_value.Marshal(out);
    OBInput in(m_octets);
    broker::Transcode(type, in, out);
  }

  const void* As(const OBConstructedInfo& info) {
    if (m_value.Holds(info)) return m_value.Get();
    const std::lock_guard lock(m_mutex);
    for (const OBValue& view : m_views) {
      if (view.Holds(info)) return view.Get();
    }
    // A value that was inserted as another class of an equivalent type goes through octets too.
    OBOutput written;
    m_value.Marshal(written);
    OBInput in(m_value.Get() ? written.Octets() : m_octets);
    return m_views.emplace_back(info, in).Get();
  }

  void* AsInterface(const char* id, Narrower narrow) {
    CORBA_Object* held = *static_cast<const CORBA_Object_var*>(As(kOBInfo<CORBA_Object_var>));
    if (!held) return nullptr;
    if (void* part = held->_OB_narrowHelp(id)) return part;
    const std::lock_guard lock(m_mutex);
    for (const CORBA_Object_var& stub : m_stubs) {
      if (void* part = stub->_OB_narrowHelp(id)) return part;
    }
    return m_stubs.emplace_back(narrow(held))->_OB_narrowHelp(id);
  }

 private:
  // One of these two holds the value.
  const OBValue m_value;
  std::vector<CORBA_Octet> m_octets;

  // What extractions have handed out.
  Nimbra500::Mutex m_mutex;
  std::vector<OBValue> m_views VEK_GUARDED_BY(m_mutex);
  std::vector<CORBA_Object_var> m_stubs VEK_GUARDED_BY(m_mutex);
};

// A number lies in the first octets of m_number.
void CORBA_Any::_OB_setNumber(CORBA_TypeCode* type, const void* number, std::size_t size) {
  CORBA_Any fresh;
  fresh.m_type = OBShare(type);
  std::memcpy(&fresh.m_number, number, size);
  *this = std::move(fresh);
}

bool CORBA_Any::_OB_getNumber(const CORBA_TypeCode* type, void* number, std::size_t size) const {
  if (!check_type(type)) return false;
  std::memcpy(number, &m_number, size);
  return true;
}

void CORBA_Any::_OB_setValue(CORBA_TypeCode* type, OBValue value) {
  if (!value.Get()) OBRaiseBadParam("a null value cannot go into an any");
  CORBA_Any fresh;
  fresh.m_type = OBShare(type);
  fresh.m_content = std::make_shared<Content>(std::move(value));
  *this = std::move(fresh);
}

const void* CORBA_Any::_OB_getValue(const CORBA_TypeCode* type,
                                    const OBConstructedInfo& info) const {
  return m_content && check_type(type) ? m_content->As(info) : nullptr;
}

bool CORBA_Any::_OB_getObject(const CORBA_TypeCode* type, const char* id, Narrower narrow,
                              void*& part) const {
  if (!m_content || !check_type(type)) return false;
  part = m_content->AsInterface(id, narrow);
  return true;
}

void OBMarshal(const CORBA_Any& any, OBOutput& out) {
  const CORBA_TypeCode& type = *any._OB_type();
  OBMarshal(&type, out);
  if (const std::size_t size = broker::NumberSize(type._OB_realKind())) {
    out.WriteOctets(&any.m_number, size, size);
  } else if (any.m_wideText.in()) {
    OBMarshal(any.m_wideText, out);
  } else if (any.m_content) {
    any.m_content->Write(type, out);
  }
}

void OBUnmarshal(CORBA_Any& any, OBInput& in) {
  CORBA_Any read;
  OBUnmarshal(read.m_type, in);
  const CORBA_TCKind kind = read.m_type->_OB_realKind();
  if (kind == CORBA_tk_boolean) {
    const bool value = in.Read<CORBA_Octet>() != 0;
    std::memcpy(&read.m_number, &value, sizeof value);
  } else if (const std::size_t size = broker::NumberSize(kind)) {
    in.ReadOctets(&read.m_number, size, size);
    if (in.Swaps()) OBInput::Reverse(&read.m_number, size);
  } else if (kind == CORBA_tk_wstring) {
    OBUnmarshal(read.m_wideText, in);
  } else if (kind > CORBA_tk_void) {
    read.m_content = std::make_shared<CORBA_Any::Content>(*read.m_type, in);
  }
  any = std::move(read);
}

void operator<<=(CORBA_Any& any, const char* text) {
  if (!text) OBRaiseBadParam("a null string cannot go into an any");
  OBInsert(any, OBBasicTypeCode(CORBA_tk_string), new CORBA_String_var(text));
}

bool operator>>=(const CORBA_Any& any, const char*& text) {
  const CORBA_String_var* held = nullptr;
  if (!OBExtract(any, OBBasicTypeCode(CORBA_tk_string), held)) return false;
  text = *held;
  return true;
}

void operator<<=(CORBA_Any& any, const CORBA_WChar* text) {
  if (!text) OBRaiseBadParam("a null wide string cannot go into an any");
  CORBA_Any fresh;
  fresh.m_type = OBShare(OBBasicTypeCode(CORBA_tk_wstring));
  fresh.m_wideText = text;
  any = std::move(fresh);
}

bool operator>>=(const CORBA_Any& any, const CORBA_WChar*& text) {
  if (!any.check_type(OBBasicTypeCode(CORBA_tk_wstring))) return false;
  text = any.m_wideText;
  return true;
}

void operator<<=(CORBA_Any& any, const CORBA_Any& inner) {
  OBInsert(any, OBBasicTypeCode(CORBA_tk_any), new CORBA_Any(inner));
}

bool operator>>=(const CORBA_Any& any, const CORBA_Any*& inner) {
  return OBExtract(any, OBBasicTypeCode(CORBA_tk_any), inner);
}

void operator<<=(CORBA_Any& any, CORBA_Object* object) {
  OBInsertObject(any, CORBA__tc_Object, OBShare(object));
}

bool operator>>=(const CORBA_Any& any, CORBA_Object*& object) {
  return OBExtractObject(any, CORBA__tc_Object, object);
}

void OBInsertObject(CORBA_Any& any, CORBA_TypeCode* type, CORBA_Object* adopted) {
  OBInsert(any, type, new CORBA_Object_var(adopted));
}
