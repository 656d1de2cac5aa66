#include "platform/broker/internal/transcode.h"

#include "platform/broker/internal/type_graph.h"
#include "platform/broker/ior.h"

namespace broker {
namespace {

class Transcoder {
 public:
  Transcoder(OBInput& in, OBOutput& out) : m_in(in), m_out(out) {}

  void CopyValue(const TypeNode& type) {
    if (++m_depth > kMaxNesting) OBRaiseMarshal("a value is nested too deeply");
    CopyByKind(type.Real());
    --m_depth;
  }

 private:
  void CopyByKind(const TypeNode& type) {
    switch (type.kind) {
      case CORBA_tk_null:
      case CORBA_tk_void:
        return;
      case CORBA_tk_any:
        return CopyValue(Copy<CORBA_TypeCode_var>()->_OB_graph().Root());
      case CORBA_tk_TypeCode:
        return void(Copy<CORBA_TypeCode_var>());
      case CORBA_tk_objref:
        return void(Copy<IOP_IOR>());
      case CORBA_tk_string:
        return void(Copy<CORBA_String_var>());
      case CORBA_tk_wstring:
        return void(Copy<CORBA_WString_var>());
      case CORBA_tk_wchar:
        return CopyWideCharacter();
      case CORBA_tk_Principal:
        return CopyNumbers(CopyCount(), 1);
      case CORBA_tk_fixed:
        return CopyNumbers(type.length / 2 + 1, 1);
      case CORBA_tk_longdouble:
        return CopyNumbers(1, 16);
      case CORBA_tk_except:
        Copy<CORBA_String_var>();
        return CopyMembers(type);
      case CORBA_tk_struct:
        return CopyMembers(type);
      case CORBA_tk_union:
        return CopyUnion(type);
      case CORBA_tk_sequence:
        return CopyElements(CopyCount(), type.content->Real());
      case CORBA_tk_array:
        return CopyElements(type.length, type.content->Real());
      default:
        return void(CopyNumber(type));
    }
  }

  template <class T>
  T Copy() {
    T value;
    OBUnmarshal(value, m_in);
    OBMarshal(value, m_out);
    return value;
  }

  CORBA_ULong CopyCount() {
    const CORBA_ULong count = m_in.ReadCount(1);
    m_out.Write(count);
    return count;
  }

  CORBA_ULongLong CopyNumber(const TypeNode& type) {
    const std::size_t size = NumberSize(type.kind);
    const CORBA_ULongLong number = ReadNumber(size, m_in);
    WriteNumber(number, size, m_out);
    return number;
  }

  void CopyNumbers(std::size_t count, std::size_t size) {
    const std::size_t alignment = std::min<std::size_t>(size, 8);
    for (std::size_t left = count * size; left != 0;) {
      const std::size_t step = std::min(left, OBInput::kTrustedSize);
      CORBA_Octet* octets = m_out.Extend(step, alignment);
      m_in.ReadOctets(octets, step, alignment);
      if (size > 1 && m_in.Swaps()) {
        for (std::size_t at = 0; at < step; at += size) OBInput::Reverse(octets + at, size);
      }
      left -= step;
    }
  }

  void CopyWideCharacter() {
    const OBWideForm from = m_in.WideForm();
    const OBWideForm to = m_out.WideForm();
    if (from == OBWideForm::kNone || to == OBWideForm::kNone) OBRaiseMarshal(kOBNoWideText);
    m_out.NoteWideText();
    if (from == OBWideForm::kOctets && to == OBWideForm::kOctets) {
      return CopyNumbers(Copy<CORBA_Octet>(), 1);
    }
    WriteWideCharacter(ReadWideCharacter());
  }

  // With its own count, a character is one big-endian unit, or a byte-order mark and a unit.
  CORBA_WChar ReadWideCharacter() {
    if (m_in.WideForm() == OBWideForm::kUnits) return m_in.Read<CORBA_UShort>();
    const auto size = m_in.Read<CORBA_Octet>();
    if (size != 2 && size != 4) OBRaiseMarshal("a wide character is not one UTF-16 unit");
    CORBA_Octet octets[4];
    m_in.ReadOctets(octets, size);
    const auto unit = [&](std::size_t high, std::size_t low) -> CORBA_WChar {
      return static_cast<CORBA_WChar>(octets[high] << 8 | octets[low]);
    };
    if (size == 2) return unit(0, 1);
    if (unit(0, 1) == 0xFEFF) return unit(2, 3);
    if (unit(0, 1) == 0xFFFE) return unit(3, 2);
    OBRaiseMarshal("a wide character has no byte-order mark");
  }

  void WriteWideCharacter(CORBA_WChar character) {
    if (m_out.WideForm() == OBWideForm::kUnits) return m_out.Write<CORBA_UShort>(character);
    const CORBA_Octet octets[] = {2, static_cast<CORBA_Octet>(character >> 8),
                                  static_cast<CORBA_Octet>(character)};
    m_out.WriteOctets(octets, sizeof octets);
  }

  void CopyElements(CORBA_ULong count, const TypeNode& element) {
    if (const std::size_t size = NumberSize(element.kind)) return CopyNumbers(count, size);
    for (CORBA_ULong i = 0; i < count; ++i) CopyValue(element);
  }

  void CopyMembers(const TypeNode& type) {
    for (const TypeNode::Member& member : type.members) CopyValue(*member.type);
  }

  void CopyUnion(const TypeNode& type) {
    const CORBA_ULongLong label = CopyNumber(type.content->Real());
    // The default branch, if there is one, has a label that means nothing.
    std::size_t chosen = type.length;
    for (std::size_t i = 0; i < type.members.size(); ++i) {
      if (i != type.length && type.members[i].label == label) chosen = i;
    }
    if (chosen < type.members.size()) CopyValue(*type.members[chosen].type);
  }

  OBInput& m_in;
  OBOutput& m_out;
  int m_depth = 0;
};

}  // namespace

void Transcode(const CORBA_TypeCode& type, OBInput& in, OBOutput& out) {
  Transcoder(in, out).CopyValue(type._OB_graph().Root());
}

}  // namespace broker
