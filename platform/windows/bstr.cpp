#include "platform/windows/bstr.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The length in bytes stands in front of the text.
using ByteCount = std::uint32_t;
constexpr std::size_t kMaxLength = std::numeric_limits<ByteCount>::max() / sizeof(OLECHAR) - 1;

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  const std::size_t length = std::char_traits<OLECHAR>::length(text);
  return length > kMaxLength ? nullptr
                             : SysAllocStringLen(text, static_cast<std::uint32_t>(length));
}

BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length) {
  if (length > kMaxLength) return nullptr;
  const ByteCount bytes = length * sizeof(OLECHAR);
  auto* block = static_cast<std::byte*>(std::calloc(sizeof bytes + bytes + sizeof(OLECHAR), 1));
  if (!block) return nullptr;

  std::memcpy(block, &bytes, sizeof bytes);
  const auto copy = reinterpret_cast<BSTR>(block + sizeof bytes);
  if (text) std::copy_n(text, length, copy);
  return copy;
}

void SysFreeString(BSTR text) {
  if (text) std::free(reinterpret_cast<std::byte*>(text) - sizeof(ByteCount));
}

std::uint32_t SysStringLen(const OLECHAR* text) {
  if (!text) return 0;
  ByteCount bytes;
  std::memcpy(&bytes, reinterpret_cast<const std::byte*>(text) - sizeof bytes, sizeof bytes);
  return bytes / sizeof(OLECHAR);
}
