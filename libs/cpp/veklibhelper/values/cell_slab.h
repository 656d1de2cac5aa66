#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "platform/base/ref_count.h"
#include "veklibhelper/typeholder.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#endif

namespace Veklibhelper500 {

// Makes the value cells of one bag text side by side, in blocks of at most `kBlockCells`, instead
// of one allocation each. A cell made here is counted and shared like any other; its block goes
// with the last of its cells, whichever thread releases that, so a cell that outlives its bag keeps
// at most one block alive.
//
// One thread uses a slab; it is meant to live on the stack for the length of one read.
class CellSlab {
 public:
  static constexpr std::size_t kSlotSize = 32;
  // A block of at most a kilobyte comes from the allocator's cache of the thread, as quick as a
  // cell.
  static constexpr std::size_t kBlockCells = 31;

  // For `count` cells: no more are taken from blocks, and the rest come from the heap.
  explicit CellSlab(std::size_t count) : m_wanted(count) {}
  CellSlab(const CellSlab&) = delete;
  CellSlab& operator=(const CellSlab&) = delete;
  ~CellSlab() { Leave(); }

  // A `Holder` made from `source`, or null when memory runs out.
  template <class Holder, class... Source>
  TypeHolder::Ptr Make(Source&&... source);

 private:
  struct alignas(16) Block {
    // One for each slot that is yet to be released, and one for the slab while it fills the block.
    std::atomic<std::int32_t> holds;
  };

  template <class Holder>
  class Cell;

  // A free slot of the current block, or null if no block can be had.
  void* TakeSlot() {
    if (m_taken == m_capacity && !StartBlock()) return nullptr;
    void* const slot = reinterpret_cast<std::byte*>(m_block + 1) + m_taken++ * kSlotSize;
    Unpoison(slot, kSlotSize);
    return slot;
  }

  // Leaves the current block for a new one. False if none is wanted or none can be had.
  bool StartBlock();

  // Gives back the slots that were not taken, and the slab's own hold.
  void Leave();

  // A slot that is not used any more, by a cell or by a construction that failed.
  static void FreeSlot(Block* block, void* slot) noexcept;

  // Under the address sanitizer a slot that holds no cell may not be touched, as freed memory may
  // not.
  static void Poison([[maybe_unused]] void* slots, [[maybe_unused]] std::size_t size) {
#ifdef __SANITIZE_ADDRESS__
    __asan_poison_memory_region(slots, size);
#endif
  }
  static void Unpoison([[maybe_unused]] void* slots, [[maybe_unused]] std::size_t size) {
#ifdef __SANITIZE_ADDRESS__
    __asan_unpoison_memory_region(slots, size);
#endif
  }

  Block* m_block = nullptr;
  std::size_t m_taken = 0;
  std::size_t m_capacity = 0;
  std::size_t m_wanted;
};

// A cell in a slot: its deletion destroys it in place and frees the slot.
template <class Holder>
class CellSlab::Cell final : public Holder {
 public:
  template <class... Source>
  explicit Cell(Block* block, Source&&... source)
      : Holder(std::forward<Source>(source)...), m_block(block) {}

  void operator delete(Cell* cell, std::destroying_delete_t) {
    Block* const block = cell->m_block;
    cell->~Cell();
    FreeSlot(block, cell);
  }

 private:
  ~Cell() override = default;

  Block* m_block;
};

template <class Holder, class... Source>
TypeHolder::Ptr CellSlab::Make(Source&&... source) try {
  static_assert(sizeof(Cell<Holder>) <= kSlotSize && alignof(Cell<Holder>) <= alignof(Block));
  void* const slot = TakeSlot();
  if (!slot) return Nimbra500::MakeRef<Holder>(std::forward<Source>(source)...);
  try {
    return TypeHolder::Ptr(new (slot) Cell<Holder>(m_block, std::forward<Source>(source)...));
  } catch (...) {
    FreeSlot(m_block, slot);
    throw;
  }
} catch (const std::bad_alloc&) {
  return nullptr;
}

}  // namespace Veklibhelper500
