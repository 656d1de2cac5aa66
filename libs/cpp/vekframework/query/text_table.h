#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/string.h"

namespace Veklibhelper500 {

// Values under texts that ignore case. A value stays in its place for good: nothing is removed.
// Const operations write nothing.
//
// A look-up reads a compact array of hashes, and a key's text only where the hash matches, so that
// a large table costs few cache misses.
template <class Value>
class TextTable {
 public:
  TextTable() = default;
  TextTable(TextTable&&) noexcept = default;
  TextTable(const TextTable& other) : m_slots(other.m_slots.size()), m_size(other.m_size) {
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
      const Slot& slot = other.m_slots[i];
      if (slot.value) {
        m_slots[i] = {slot.hash, slot.key, std::make_unique<Value>(*slot.value), slot.lead};
      }
    }
  }
  TextTable& operator=(const TextTable&) = delete;

  // Null if there is none.
  const Value* Find(Nimbra500::WideText key) const {
    if (m_slots.empty()) return nullptr;
    return m_slots[SlotOf(Nimbra500::HashNoCase(key), key)].value.get();
  }

  // The value under `key`, made empty if there was none, and its lead: an address that a look-up
  // of the key starts to fetch beside the value, such as what the value points to. A lead is never
  // read, so a stale one costs only the fetch.
  struct Place {
    Value& value;
    const void*& lead;
  };
  Place operator[](const Nimbra500::SWCharString& key) {
    if ((m_size + 1) * 4 > m_slots.size() * 3) Grow();
    const std::size_t hash = Nimbra500::HashNoCase(key);
    Slot& slot = m_slots[SlotOf(hash, key)];
    if (!slot.value) {
      slot = {hash, key, std::make_unique<Value>()};
      ++m_size;
    }
    return {*slot.value, slot.lead};
  }

  void ForEach(auto visit) {
    for (Slot& slot : m_slots) {
      if (slot.value) visit(*slot.value);
    }
  }

 private:
  // The key's text and the value can be fetched side by side.
  struct Slot {
    std::size_t hash = 0;
    Nimbra500::SWCharString key;
    std::unique_ptr<Value> value;  // Null in a free slot.
    const void* lead = nullptr;
  };

  // The slot that holds `key`, or else the free one where it belongs.
  std::size_t SlotOf(std::size_t hash, Nimbra500::WideText key) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = m_slots[i];
      if (!slot.value) return i;
      if (slot.hash != hash) continue;
      // The text is compared while the value and its lead, which a match goes on to read, are on
      // their way.
      __builtin_prefetch(slot.value.get());
      __builtin_prefetch(slot.lead);
      if (slot.key.equalsNoCase(key)) return i;
    }
  }

  void Grow() {
    std::vector<Slot> slots(std::max<std::size_t>(8, m_slots.size() * 2));
    const std::size_t mask = slots.size() - 1;
    for (Slot& slot : m_slots) {
      if (!slot.value) continue;
      std::size_t i = slot.hash & mask;
      while (slots[i].value) i = (i + 1) & mask;
      slots[i] = std::move(slot);
    }
    m_slots = std::move(slots);
  }

  std::vector<Slot> m_slots;  // A power of two of them, at most three quarters taken.
  std::size_t m_size = 0;
};

}  // namespace Veklibhelper500
