#pragma once

// Our cursors on omniORB's streams.

#include <functional>
#include <optional>

#include "platform/broker/cursor.h"
#include "platform/broker/internal/omni.h"

namespace broker {

// How `stream` carries wide text, from its GIOP version and the code set agreed for it. A stream
// that only copies or counts a message has the message's code set.
OBWideForm WideFormOf(cdrStream& stream);

// Lets omniORB agree UTF-16 for wide text in GIOP 1.1, which it leaves out. Call it before the ORB
// starts. omniORB itself then still carries no wide text: our own cursors do.
void AddGiop11WideCodeSet();

// Reads straight from the buffers of `stream`, which nobody else may use while this lives. Failures
// of the stream come out as omniORB's exceptions.
class StreamInput final : public OBInput {
 public:
  explicit StreamInput(cdrStream& stream);
  ~StreamInput() override;

 private:
  void Fetch(void* to, std::size_t size, std::size_t alignment) override;
  void Require(std::size_t size) override;
  OBWideForm FindWideForm() const override;

  void BorrowBuffer();
  void ReturnBuffer();

  cdrStream& m_stream;
};

// Writes the octets of a body from `source`, which outlives the body.
struct BodyWriter {
  // The writer that calls `Write` with `source` and the output: a member of Source, or a function.
  template <auto Write, class Source>
  static BodyWriter Of(const Source& source) {
    return {&source, [](const void* from, OBOutput& out) {
              std::invoke(Write, *static_cast<const Source*>(from), out);
            }};
  }

  void operator()(OBOutput& out) const { write(source, out); }

  const void* source;
  void (*write)(const void* source, OBOutput& out);
};

// The body of a message. It is written in full beforehand, because a failure in the middle of a
// message would leave omniORB no choice but to drop the connection.
class Body {
 public:
  // Raises what `write` raises, and CORBA_MARSHAL for a body that is too large.
  explicit Body(BodyWriter write);

  // Raises CORBA_MARSHAL if `stream` cannot carry this body.
  void CheckFits(cdrStream& stream) const;

  // `countAt` is the offset that the body will have, for a counting stream that is wrong about it.
  void CopyTo(cdrStream& stream, std::optional<std::size_t> countAt = std::nullopt) const;

 private:
  const BodyWriter m_write;
  OBOutput m_octets;
};

}  // namespace broker
