#include "platform/broker/internal/streams.h"

#include "platform/broker/exception.h"
#include "platform/broker/internal/engine.h"

// clang-format off
#include <omniORB4/omniTransport.h>
#include <omniORB4/internal/giopStrand.h>
#include <omniORB4/internal/giopStream.h>
#include <omniORB4/internal/giopRope.h>
#include <omniORB4/internal/GIOP_C.h>
#include <omniORB4/internal/orbParameters.h>
// clang-format on

namespace broker {
namespace {

// Left free in a message for its header and service contexts.
constexpr std::size_t kHeaderRoom = 64 * 1024;

// Names the bounds of a stream's current input buffer, which only its subclasses may.
struct InputBuffer : cdrStream {
  static constexpr auto kNext = &InputBuffer::pd_inb_mkr;
  static constexpr auto kEnd = &InputBuffer::pd_inb_end;
};

VEK_HOT void Put(const OBOutput& from, cdrStream& to) {
  const auto octets = from.Octets();
  if (!octets.empty()) to.put_small_octet_array(octets.data(), static_cast<int>(octets.size()));
}

// A request learns its code sets only when omniORB writes its header, after our check. Until then
// they are taken the way omniORB will choose them: from the connection, or else the reference.
const omni::omniCodeSet::TCS_W* AgreedWideCodeSet(cdrStream& stream) {
  omni::GIOP_C* request = omni::GIOP_C::downcast(&stream);
  if (stream.TCS_W() || !request) return stream.TCS_W();
  if (request->strand().tcs_selected) return request->strand().tcs_w;
  const omniIOR::IORInfo& reference = *request->ior()->getIORInfo();
  const bool named = reference.TCS_C() || reference.TCS_W();
  // With no code set for narrow text, omniORB agrees none for wide text either.
  if (!(named ? reference.TCS_C() : omni::orbParameters::defaultCharCodeSet)) return nullptr;
  return named ? reference.TCS_W() : omni::orbParameters::defaultWCharCodeSet;
}

}  // namespace

OBWideForm WideFormOf(cdrStream& stream) {
  const auto carriesOctets = [](GIOP::Version version) {
    return version.major != 1 || version.minor >= 2;
  };
  omni::giopStream* message = omni::giopStream::downcast(&stream);
  // The usual case, which needs no code set.
  if (message && carriesOctets(message->version())) return OBWideForm::kOctets;

  const omni::omniCodeSet::TCS_W* codeSet = AgreedWideCodeSet(stream);
  const GIOP::Version version = message   ? message->version()
                                : codeSet ? codeSet->giopVersion()
                                          : GIOP::Version{1, 2};
  if (carriesOctets(version)) return OBWideForm::kOctets;
  const bool utf16 = codeSet && codeSet->id() == omni::omniCodeSet::ID_UTF_16;
  return version.minor == 1 && utf16 ? OBWideForm::kUnits : OBWideForm::kNone;
}

VEK_HOT StreamInput::StreamInput(cdrStream& stream)
    : OBInput({}, stream.unmarshal_byte_swap()), m_stream(stream) {
  DeferWideForm();
  BorrowBuffer();
}

OBWideForm StreamInput::FindWideForm() const { return WideFormOf(m_stream); }

VEK_HOT StreamInput::~StreamInput() { ReturnBuffer(); }

void StreamInput::Fetch(void* to, std::size_t size, std::size_t alignment) {
  ReturnBuffer();
  m_stream.get_octet_array(static_cast<CORBA::Octet*>(to), static_cast<int>(size),
                           static_cast<omni::alignment_t>(alignment));
  BorrowBuffer();
}

void StreamInput::Require(std::size_t size) {
  ReturnBuffer();
  const bool fits =
      size <= kMaxMessageSize && m_stream.checkInputOverrun(1, static_cast<CORBA::ULong>(size));
  BorrowBuffer();
  if (!fits) OBInput::Require(size);
}

VEK_HOT void StreamInput::BorrowBuffer() {
  m_next = static_cast<const CORBA_Octet*>(m_stream.*InputBuffer::kNext);
  // Aligning an empty body can leave the stream's position beyond its end.
  m_end = std::max(m_next, static_cast<const CORBA_Octet*>(m_stream.*InputBuffer::kEnd));
}

VEK_HOT void StreamInput::ReturnBuffer() {
  if (m_next) m_stream.*InputBuffer::kNext = const_cast<CORBA_Octet*>(m_next);
  m_next = m_end = nullptr;
}

VEK_HOT Body::Body(BodyWriter write) : m_write(write) {
  m_write(m_octets);
  if (m_octets.Octets().size() > kMaxMessageSize - kHeaderRoom) {
    OBRaiseMarshal("the message is too large");
  }
}

VEK_HOT void Body::CheckFits(cdrStream& stream) const {
  if (m_octets.HasWideText() && WideFormOf(stream) == OBWideForm::kNone) {
    OBRaiseMarshal(kOBNoWideText);
  }
}

VEK_HOT void Body::CopyTo(cdrStream& stream, std::optional<std::size_t> countAt) const {
  // An empty body is empty in every form, and needs no padding.
  if (m_octets.Octets().empty()) return;
  // A stream keeps addresses aligned like offsets; one that only counts has no buffer.
  const auto address = reinterpret_cast<std::uintptr_t>(stream.outPtr());
  const std::size_t offset = address != 0 ? address : countAt.value_or(stream.currentOutputPtr());
  const OBWideForm form = m_octets.HasWideText() ? WideFormOf(stream) : m_octets.WideForm();
  if (offset % 8 == 0 && form == m_octets.WideForm()) return Put(m_octets, stream);

  // An exception's members, and bodies before GIOP 1.2, start where they need other padding.
  OBOutput shifted(offset, form);
  m_write(shifted);
  Put(shifted, stream);
}

namespace {

// Only its identity matters: omniORB looks it up when it agrees code sets, and our cursors do
// the rest. omniORB's own wide text, which the library never sends, is refused.
class Giop11WideCodeSet final : public omni::omniCodeSet::TCS_W {
 public:
  using UniChar = omni::omniCodeSet::UniChar;

  Giop11WideCodeSet()
      : TCS_W(omni::omniCodeSet::ID_UTF_16, "UTF-16", omni::omniCodeSet::CS_Other, {1, 1}) {}

  void marshalWChar(cdrStream& stream, UniChar) override { Refuse(stream); }
  void marshalWString(cdrStream& stream, CORBA::ULong, CORBA::ULong, const UniChar*) override {
    Refuse(stream);
  }
  UniChar unmarshalWChar(cdrStream& stream) override { Refuse(stream); }
  CORBA::ULong unmarshalWString(cdrStream& stream, CORBA::ULong, UniChar*&) override {
    Refuse(stream);
  }

 private:
  [[noreturn]] static void Refuse(cdrStream& stream) {
    throw CORBA::MARSHAL(0, static_cast<CORBA::CompletionStatus>(stream.completion()));
  }
};

}  // namespace

void AddGiop11WideCodeSet() {
  static Giop11WideCodeSet codeSet;
  if (!omni::omniCodeSet::getTCS_W(codeSet.id(), codeSet.giopVersion())) {
    omni::omniCodeSet::registerTCS_W(&codeSet);
  }
}

}  // namespace broker
