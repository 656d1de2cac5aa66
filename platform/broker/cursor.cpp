/*
 * Does the out-of-line work of the CDR cursors: output moves from its inline array to the heap
 * once it needs more room, and input that would run past its end raises CORBA_MARSHAL unless a
 * derived reader overrides Fetch and Require.
 */
#include "platform/broker/cursor.h"

#include <bit>
#include <cstdlib>
#include <new>

#include "platform/broker/exception.h"

VEK_HOT OBOutput::OBOutput(std::size_t offset, OBWideForm wideForm)
    : m_start(offset % kMaxAlignment), m_size(m_start), m_wideForm(wideForm) {}

VEK_HOT OBOutput::~OBOutput() {
  if (m_buffer != m_small) std::free(m_buffer);
}

void OBOutput::Grow(std::size_t room) {
  // Doubling keeps repeated small writes cheap: with 508 of 512 octets used, a 4-octet write asks
  // for room 12, and max(520, 1024) gives 1024.
  const std::size_t capacity = std::max(m_size + room, 2 * m_capacity);
  const bool wasSmall = m_buffer == m_small;
  // realloc can grow a large buffer without copying it.
  void* grown = std::realloc(wasSmall ? nullptr : m_buffer, capacity);
  // The members still describe the old buffer here, so the destructor can free it.
  if (!grown) throw std::bad_alloc();
  if (wasSmall) std::memcpy(grown, m_small, m_size);
  m_buffer = static_cast<CORBA_Octet*>(grown);
  m_capacity = capacity;
}

VEK_HOT OBInput::~OBInput() = default;

void OBInput::ReadByteOrder() {
  const bool littleEndian = Read<CORBA_Octet>() == 1;
  m_swap = littleEndian != (std::endian::native == std::endian::little);
}

OBWideForm OBInput::FindWideForm() const { return m_wideForm; }

void OBInput::Fetch(void*, std::size_t, std::size_t) { OBRaiseMarshal("the data ends too early"); }

void OBInput::Require(std::size_t) { OBRaiseMarshal("a length exceeds the data that is left"); }
