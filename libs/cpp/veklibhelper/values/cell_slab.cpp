#include "veklibhelper/values/cell_slab.h"

#include <algorithm>

#include "platform/base/url_codec.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

SWCharString CellSlab::DecodeText(NarrowText escaped) {
  // Decoding gives no more units than there are characters.
  constexpr std::size_t kLongest = 480;
  static_assert(Aligned(SWCharString::RoomFor(kLongest)) <= kBlockBytes);
  if (escaped.size() > kLongest) return CNameValuePairs::URLStrDecode(escaped);

  // Where the block has room for the most it can give, the text is decoded in place, and the
  // room it did not need stays free for what follows.
  const std::size_t mostBytes = ItemBytes(escaped.size());
  if (static_cast<std::size_t>(m_end - m_next) >= mostBytes) {
    std::byte* const room = m_next;
    Unpoison(room, mostBytes);
    SWCharString text = SWCharString::InRoom(room, m_block->home, [escaped](char16_t* out) {
      return out + CNameValuePairs::URLStrDecodeInto(escaped, out).size();
    });
    const std::size_t used = text.empty() ? 0 : ItemBytes(text.size());
    Poison(room + used, mostBytes - used);
    m_next += used;
    m_items += used != 0;
    return text;
  }

  char16_t scratch[kLongest];
  const WideText text = CNameValuePairs::URLStrDecodeInto(escaped, scratch);
  if (text.empty()) return {};
  void* const room = Take(ItemBytes(text.size()));
  if (!room) return SWCharString(text);
  return SWCharString::InRoom(text, room, m_block->home);
}

bool CellSlab::StartBlock(std::size_t bytes) {
  static_assert(sizeof(Block) + kBlockBytes <= 1024);
  Leave();
  if (bytes > kBlockBytes) return false;
  // An estimate that falls short costs small blocks, not one for each item.
  const std::size_t capacity =
      Aligned(std::clamp(m_wanted, std::max(bytes, kSmallestBlock), kBlockBytes));
  void* const memory = ::operator new(sizeof(Block) + capacity, std::nothrow);
  if (!memory) return false;

  m_mostItems = static_cast<std::int32_t>(capacity / kSmallestItem);
  m_block = new (memory) Block{{GiveBackText}, m_mostItems + 1};
  m_next = reinterpret_cast<std::byte*>(m_block + 1);
  m_end = m_next + capacity;
  m_wanted -= std::min(m_wanted, capacity);
  Poison(m_next, capacity);
  return true;
}

void CellSlab::Leave() {
  if (!m_block) return;
  // Items that were never made will never be given back one by one.
  const std::int32_t unmade = m_mostItems - m_items;
  if (m_block->holds.fetch_sub(unmade + 1, std::memory_order_acq_rel) == unmade + 1) {
    ::operator delete(m_block);
  }
  m_block = nullptr;
  m_next = m_end = nullptr;
  m_items = m_mostItems = 0;
}

void CellSlab::GiveBack(Block* block) noexcept {
  // A sole hold has nobody to race with, and saves the locked instruction.
  if (block->holds.load(std::memory_order_acquire) == 1 ||
      block->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    ::operator delete(block);
  }
}

void CellSlab::GiveBackText(SWCharString::Home& home) noexcept {
  GiveBack(reinterpret_cast<Block*>(&home));
}

}  // namespace Veklibhelper500
