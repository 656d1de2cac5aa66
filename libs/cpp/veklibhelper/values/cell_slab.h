#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "platform/base/ref_count.h"
#include "platform/base/string.h"
#include "veklibhelper/typeholder.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#endif

namespace Veklibhelper500 {

// Makes the value cells of one bag text, and their texts, side by side in blocks of at most a
// kilobyte instead of one allocation each. A cell or text made here is counted and shared like any
// other; its block goes with the last of what it holds, whichever thread releases that, so a cell
// that outlives its bag keeps at most one block alive. What does not fit comes from the heap.
//
// One thread uses a slab; it is meant to live on the stack for the length of one read.
class CellSlab {
 public:
  // A block of at most a kilobyte comes from the allocator's cache of the thread, as quick as a
  // cell.
  static constexpr std::size_t kBlockBytes = 1008;

  // For `count` cells, from `textSize` characters of the records of `text`. No more is taken from
  // blocks than they seem to need.
  CellSlab(Nimbra500::NarrowText text, std::size_t count, std::size_t textSize)
      : m_text(text), m_wanted(24 * count + 2 * textSize) {}
  CellSlab(const CellSlab&) = delete;
  CellSlab& operator=(const CellSlab&) = delete;
  ~CellSlab() { Leave(); }

  // A `Holder` made from `source`, or null when memory runs out.
  template <class Holder, class... Source>
  TypeHolder::Ptr Make(Source&&... source);

  // `escaped` with its escapes decoded, as `CNameValuePairs::URLStrDecode` gives it. Quicker for
  // a part of the slab's text.
  Nimbra500::SWCharString DecodeText(Nimbra500::NarrowText escaped);

 private:
  static constexpr std::size_t kAlignment = 8;
  static constexpr std::size_t kSmallestItem = 32;
  static constexpr std::size_t kSmallestBlock = 128;

  struct alignas(16) Block {
    Nimbra500::SWCharString::Home home;
    // One for each item that is yet to be given back, and one for the slab while it fills the
    // block.
    std::atomic<std::int32_t> holds;
  };

  template <class Holder>
  class Cell;

  static constexpr std::size_t Aligned(std::size_t bytes) {
    return (bytes + kAlignment - 1) & ~(kAlignment - 1);
  }

  // The room that a text of `count` units takes in a block.
  static constexpr std::size_t ItemBytes(std::size_t count) {
    return std::max(Aligned(Nimbra500::SWCharString::RoomFor(count)), kSmallestItem);
  }

  // Room for an item of `bytes`, a multiple of `kAlignment`, in the current block or a new one;
  // null if it must come from the heap.
  void* Take(std::size_t bytes) {
    if (static_cast<std::size_t>(m_end - m_next) < bytes && !StartBlock(bytes)) return nullptr;
    void* const item = m_next;
    m_next += bytes;
    ++m_items;
    Unpoison(item, bytes);
    return item;
  }

  // Leaves the current block for a new one with room for `bytes`. False if none can be had.
  bool StartBlock(std::size_t bytes);

  // Gives back the items that were not taken, and the slab's own hold.
  void Leave();

  // An item that is not used any more, by its cell or text or by a construction that failed.
  static void GiveBack(Block* block) noexcept;
  static void GiveBackText(Nimbra500::SWCharString::Home& home) noexcept;

  // Under the address sanitizer room that holds no item may not be touched, as freed memory may
  // not.
  static void Poison([[maybe_unused]] void* room, [[maybe_unused]] std::size_t bytes) {
#ifdef __SANITIZE_ADDRESS__
    __asan_poison_memory_region(room, bytes);
#endif
  }
  static void Unpoison([[maybe_unused]] void* room, [[maybe_unused]] std::size_t bytes) {
#ifdef __SANITIZE_ADDRESS__
    __asan_unpoison_memory_region(room, bytes);
#endif
  }

  // Whatever lies in it may be read, right up to its end.
  Nimbra500::NarrowText m_text;
  Block* m_block = nullptr;
  std::byte* m_next = nullptr;
  std::byte* m_end = nullptr;
  std::int32_t m_items = 0;
  std::int32_t m_mostItems = 0;
  std::size_t m_wanted;  // an estimate of the bytes still to come
};

// A cell in a block: its deletion destroys it in place and gives its room back.
template <class Holder>
class CellSlab::Cell final : public Holder {
 public:
  template <class... Source>
  explicit Cell(Block* block, Source&&... source)
      : Holder(std::forward<Source>(source)...), m_block(block) {}

  void operator delete(Cell* cell, std::destroying_delete_t) {
    Block* const block = cell->m_block;
    cell->~Cell();
    Poison(cell, Aligned(sizeof(Cell)));
    GiveBack(block);
  }

 private:
  ~Cell() override = default;

  Block* m_block;
};

template <class Holder, class... Source>
TypeHolder::Ptr CellSlab::Make(Source&&... source) try {
  constexpr std::size_t kSize = Aligned(sizeof(Cell<Holder>));
  static_assert(alignof(Cell<Holder>) <= kAlignment && kSize >= kSmallestItem);
  void* const room = Take(kSize);
  if (!room) return Nimbra500::MakeRef<Holder>(std::forward<Source>(source)...);
  try {
    return TypeHolder::Ptr(new (room) Cell<Holder>(m_block, std::forward<Source>(source)...));
  } catch (...) {
    Poison(room, kSize);
    GiveBack(m_block);
    throw;
  }
} catch (const std::bad_alloc&) {
  return nullptr;
}

}  // namespace Veklibhelper500
