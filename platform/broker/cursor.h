#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

#include "platform/base/export.h"
#include "platform/broker/types.h"

// How a message carries wide text, which is UTF-16 in both forms that can travel.
enum class OBWideForm : CORBA_Octet {
  // GIOP 1.2: a text counts its octets, has a byte-order mark and no terminator; a character
  // carries its own octet count.
  kOctets,
  // GIOP 1.1 with UTF-16 agreed for the connection: a text counts its units, the terminating null
  // among them; each unit, and a character, is two octets in the message's byte order.
  kUnits,
  // GIOP 1.0, or nothing agreed: wide text cannot travel.
  kNone,
};
inline constexpr char kOBNoWideText[] = "wide text needs GIOP 1.2, or GIOP 1.1 with UTF-16";

// Writes CDR, in the local byte order, into a buffer of its own. A message is complete before any
// of it is sent, so a value that cannot be written fails its call and leaves the connection alone.
class VEK_API OBOutput {
 public:
  // `offset` is where in its message the first octet will stand, which decides the padding.
  explicit OBOutput(std::size_t offset = 0, OBWideForm wideForm = OBWideForm::kOctets);
  OBOutput(const OBOutput&) = delete;
  OBOutput& operator=(const OBOutput&) = delete;
  ~OBOutput();

  template <OBNumber T>
  void Write(T value) {
    std::memcpy(Extend(sizeof value, sizeof value), &value, sizeof value);
  }

  void WriteOctets(const void* octets, std::size_t size, std::size_t alignment = 1) {
    if (size != 0) std::memcpy(Extend(size, alignment), octets, size);
  }

  // Pads with zeros and adds `size` octets, which the caller fills before it writes anything else.
  CORBA_Octet* Extend(std::size_t size, std::size_t alignment) {
    if (size + kMaxAlignment > m_capacity - m_size) Grow(size + kMaxAlignment);
    std::memset(m_buffer + m_size, 0, kMaxAlignment);
    const std::size_t start = m_size + (-m_size & (alignment - 1));
    m_size = start + size;
    return m_buffer + start;
  }

  // What has been written; valid until the next write.
  std::span<const CORBA_Octet> Octets() const { return {m_buffer + m_start, m_size - m_start}; }

  // Wide text is written in this form; a message that cannot carry it must not be sent.
  OBWideForm WideForm() const { return m_wideForm; }
  void NoteWideText() { m_hasWideText = true; }
  bool HasWideText() const { return m_hasWideText; }

 private:
  static constexpr std::size_t kMaxAlignment = 8;

  void Grow(std::size_t room);

  CORBA_Octet m_small[512];
  CORBA_Octet* m_buffer = m_small;
  std::size_t m_capacity = sizeof m_small;
  std::size_t m_start;
  std::size_t m_size;
  OBWideForm m_wideForm;
  bool m_hasWideText = false;
};

// Reads CDR. Whatever would pass the end of the data raises CORBA_MARSHAL.
class VEK_API OBInput {
 public:
  // Borrows `octets`, whose first is at offset 0. `swap`: they are not in the local byte order.
  explicit OBInput(std::span<const CORBA_Octet> octets, bool swap = false,
                   OBWideForm wideForm = OBWideForm::kOctets)
      : m_next(octets.data()),
        m_end(m_next + octets.size()),
        m_origin(reinterpret_cast<std::uintptr_t>(m_next)),
        m_swap(swap),
        m_wideForm(wideForm) {}
  OBInput(const OBInput&) = delete;
  OBInput& operator=(const OBInput&) = delete;
  virtual ~OBInput();

  template <OBNumber T>
  T Read() {
    T value;
    ReadOctets(&value, sizeof value, sizeof value);
    if (m_swap) Reverse(&value, sizeof value);
    return value;
  }

  void ReadOctets(void* to, std::size_t size, std::size_t alignment = 1) {
    if (size == 0) return;
    const std::size_t padding =
        (m_origin - reinterpret_cast<std::uintptr_t>(m_next)) & (alignment - 1);
    if (padding + size > AtHand()) return Fetch(to, size, alignment);
    std::memcpy(to, m_next + padding, size);
    m_next += padding + size;
  }

  // Reads a count of items that take at least `itemSize` octets each, and checks that they can fit.
  CORBA_ULong ReadCount(std::size_t itemSize) {
    const auto count = Read<CORBA_ULong>();
    if (count * itemSize > AtHand()) Require(count * itemSize);
    return count;
  }

  // Reads the first octet of an encapsulation, and takes the byte order from it.
  void ReadByteOrder();

  bool Swaps() const { return m_swap; }
  static void Reverse(void* value, std::size_t size) {
    std::reverse(static_cast<CORBA_Octet*>(value), static_cast<CORBA_Octet*>(value) + size);
  }

  // The octets that can be read without waiting. More may be on their way, but a peer can announce
  // what it never sends: readers allocate no more than kTrustedSize ahead of what has arrived.
  std::size_t AtHand() const { return static_cast<std::size_t>(m_end - m_next); }
  static constexpr std::size_t kTrustedSize = 256 * 1024;

  // The form of the wide text in these octets.
  OBWideForm WideForm() const {
    if (m_isWideFormPending) {
      m_wideForm = FindWideForm();
      m_isWideFormPending = false;
    }
    return m_wideForm;
  }

 protected:
  // For what lies beyond the octets at hand. Here both raise; a message stream gets more.
  virtual void Fetch(void* to, std::size_t size, std::size_t alignment);
  virtual void Require(std::size_t size);

  // For a reader that would rather learn the form of its wide text when one is read, since most
  // messages carry none: WideForm then asks FindWideForm once.
  void DeferWideForm() { m_isWideFormPending = true; }
  virtual OBWideForm FindWideForm() const;

  const CORBA_Octet* m_next;
  const CORBA_Octet* m_end;
  std::uintptr_t m_origin;
  bool m_swap;

 private:
  mutable OBWideForm m_wideForm;
  mutable bool m_isWideFormPending = false;
};
