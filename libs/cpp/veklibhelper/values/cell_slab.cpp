#include "veklibhelper/values/cell_slab.h"

#include <algorithm>
#include <cstdint>

#include "platform/base/url_codec.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

SWCharString CellSlab::DecodeText(NarrowText escaped) {
  // Decoding gives no more units than there are characters.
  constexpr std::size_t kLongest = 480;
  constexpr std::size_t kAhead = CNameValuePairs::kDecodeAhead;
  static_assert(Aligned(SWCharString::RoomFor(kLongest)) <= kBlockBytes);
  if (escaped.size() > kLongest) return CNameValuePairs::URLStrDecode(escaped);

  const auto place = [](const char* at) { return reinterpret_cast<std::uintptr_t>(at); };
  const bool isInText = place(escaped.begin()) >= place(m_text.begin()) &&
                        place(escaped.end()) <= place(m_text.end());
  const auto decode = [&](bool ahead, char16_t* out) {
    if (ahead) return CNameValuePairs::URLStrDecodeAhead(escaped, m_text.end(), out);
    return CNameValuePairs::URLStrDecodeInto(escaped, out);
  };

  // Where the block has room for the most it can give, the text is decoded in place, and the
  // room it did not need stays free for what follows.
  const std::size_t mostBytes = ItemBytes(escaped.size());
  const auto free = static_cast<std::size_t>(m_end - m_next);
  if (free >= mostBytes) {
    const bool ahead = isInText && free >= mostBytes + kAhead * sizeof(char16_t);
    const std::size_t reach = ahead ? mostBytes + kAhead * sizeof(char16_t) : mostBytes;
    std::byte* const room = m_next;
    Unpoison(room, reach);
    SWCharString text = SWCharString::InRoom(
        room, m_block->home, [&](char16_t* out) { return out + decode(ahead, out).size(); });
    const std::size_t used = text.empty() ? 0 : ItemBytes(text.size());
    Poison(room + used, reach - used);
    m_next += used;
    m_items += used != 0;
    return text;
  }

  char16_t scratch[kLongest + kAhead];
  const WideText text = decode(isInText, scratch);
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
