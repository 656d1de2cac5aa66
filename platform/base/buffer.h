/*
 * Keeps a run of bytes in an SAsciiString and gives out read-only access to it, with a second type
 * for keys.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/string.h"

namespace Nimbra500 {

// Bytes that never change. Copies share them.
class SImmutableBuffer {
 public:
  SImmutableBuffer() = default;
  // The count is passed on, so zero bytes within the data are kept.
  SImmutableBuffer(const void* bytes, std::size_t count)
      : m_bytes(static_cast<const char*>(bytes), count) {}

  std::size_t size() const { return m_bytes.size(); }
  bool empty() const { return m_bytes.empty(); }

  // Null when empty.
  const std::uint8_t* data() const {
    return empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(m_bytes.data());
  }
  const std::uint8_t* begin() const { return data(); }
  // For an empty buffer this is null plus 0, which equals begin().
  const std::uint8_t* end() const { return data() + size(); }

  bool operator==(const SImmutableBuffer&) const = default;

 private:
  SAsciiString m_bytes;
};

// The same, for keys.
class SSimpleBuffer : public SImmutableBuffer {
 public:
  using SImmutableBuffer::SImmutableBuffer;
};

}  // namespace Nimbra500
