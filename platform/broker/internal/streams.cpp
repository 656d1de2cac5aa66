#include "platform/broker/internal/streams.h"

#include "platform/broker/exception.h"
#include "platform/broker/internal/engine.h"

// clang-format off
#include <omniORB4/omniTransport.h>
#include <omniORB4/internal/giopStrand.h>
#include <omniORB4/internal/giopStream.h>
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

void Put(const OBOutput& from, cdrStream& to) {
  const auto octets = from.Octets();
  if (!octets.empty()) to.put_octet_array(octets.data(), static_cast<int>(octets.size()));
}

}  // namespace

bool CarriesWideText(cdrStream& stream) {
  omni::giopStream* message = omni::giopStream::downcast(&stream);
  return !message || message->version().minor >= 2;
}

StreamInput::StreamInput(cdrStream& stream)
    : OBInput({}, stream.unmarshal_byte_swap()), m_stream(stream) {
  m_allowsWideText = CarriesWideText(stream);
  BorrowBuffer();
}

StreamInput::~StreamInput() { ReturnBuffer(); }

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

void StreamInput::BorrowBuffer() {
  m_next = static_cast<const CORBA_Octet*>(m_stream.*InputBuffer::kNext);
  // Aligning an empty body can leave the stream's position beyond its end.
  m_end = std::max(m_next, static_cast<const CORBA_Octet*>(m_stream.*InputBuffer::kEnd));
}

void StreamInput::ReturnBuffer() {
  if (m_next) m_stream.*InputBuffer::kNext = const_cast<CORBA_Octet*>(m_next);
  m_next = m_end = nullptr;
}

Body::Body(Writer write) : m_write(std::move(write)) {
  m_write(m_octets);
  if (m_octets.Octets().size() > kMaxMessageSize - kHeaderRoom) {
    OBRaiseMarshal("the message is too large");
  }
}

void Body::CheckFits(cdrStream& stream) const {
  if (m_octets.HasWideText() && !CarriesWideText(stream)) {
    OBRaiseMarshal("wide text needs GIOP 1.2");
  }
}

void Body::CopyTo(cdrStream& stream, std::optional<std::size_t> countAt) const {
  // A stream keeps addresses aligned like offsets; one that only counts has no buffer.
  const auto address = reinterpret_cast<std::uintptr_t>(stream.outPtr());
  const std::size_t offset = address != 0 ? address : countAt.value_or(stream.currentOutputPtr());
  if (offset % 8 == 0) return Put(m_octets, stream);

  // An exception's members, and bodies before GIOP 1.2, start where they need other padding.
  OBOutput shifted(offset);
  m_write(shifted);
  Put(shifted, stream);
}

}  // namespace broker
