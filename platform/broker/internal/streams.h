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

  void BorrowBuffer();
  void ReturnBuffer();

  cdrStream& m_stream;
};

// The body of a message. It is written in full beforehand, because a failure in the middle of a
// message would leave omniORB no choice but to drop the connection.
class Body {
 public:
  using Writer = std::function<void(OBOutput&)>;

  // Raises what `write` raises, and CORBA_MARSHAL for a body that is too large.
  explicit Body(Writer write);

  // Raises CORBA_MARSHAL if `stream` cannot carry this body.
  void CheckFits(cdrStream& stream) const;

  // `countAt` is the offset that the body will have, for a counting stream that is wrong about it.
  void CopyTo(cdrStream& stream, std::optional<std::size_t> countAt = std::nullopt) const;

 private:
  Writer m_write;
  OBOutput m_octets;
};

}  // namespace broker
