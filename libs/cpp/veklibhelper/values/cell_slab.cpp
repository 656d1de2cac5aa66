#include "veklibhelper/values/cell_slab.h"

#include <algorithm>

namespace Veklibhelper500 {

bool CellSlab::StartBlock() {
  static_assert(sizeof(Block) + kBlockCells * kSlotSize <= 1024);
  Leave();
  if (m_wanted == 0) return false;
  const std::size_t capacity = std::min(m_wanted, kBlockCells);
  void* const memory = ::operator new(sizeof(Block) + capacity * kSlotSize, std::nothrow);
  if (!memory) return false;
  m_block = new (memory) Block{static_cast<std::int32_t>(capacity) + 1};
  m_capacity = capacity;
  m_wanted -= capacity;
  Poison(m_block + 1, capacity * kSlotSize);
  return true;
}

void CellSlab::Leave() {
  if (!m_block) return;
  // Slots that no cell took will never be freed one by one.
  const auto unused = static_cast<std::int32_t>(m_capacity - m_taken);
  if (m_block->holds.fetch_sub(unused + 1, std::memory_order_acq_rel) == unused + 1) {
    ::operator delete(m_block);
  }
  m_block = nullptr;
  m_taken = m_capacity = 0;
}

void CellSlab::FreeSlot(Block* block, void* slot) noexcept {
  Poison(slot, kSlotSize);
  // A sole hold has nobody to race with, and saves the locked instruction.
  if (block->holds.load(std::memory_order_acquire) == 1 ||
      block->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    ::operator delete(block);
  }
}

}  // namespace Veklibhelper500
