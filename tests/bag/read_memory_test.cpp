// How much memory reading deep text takes. This program counts what the heap holds, so it has a
// file of its own.

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "sample_bag.h"

namespace {

std::atomic<std::size_t> g_heldBytes{0}, g_mostBytes{0};

void* Take(std::size_t size, std::size_t alignment = 0) {
  void* const memory =
      alignment ? std::aligned_alloc(alignment, (size + alignment - 1) & ~(alignment - 1))
                : std::malloc(size ? size : 1);
  if (!memory) return nullptr;
  const std::size_t held = g_heldBytes += malloc_usable_size(memory);
  for (std::size_t most = g_mostBytes;
       held > most && !g_mostBytes.compare_exchange_weak(most, held);) {
  }
  return memory;
}

void GiveBack(void* memory) noexcept {
  if (!memory) return;
  g_heldBytes -= malloc_usable_size(memory);
  std::free(memory);
}

void* TakeOrThrow(std::size_t size, std::size_t alignment = 0) {
  void* const memory = Take(size, alignment);
  if (!memory) throw std::bad_alloc();
  return memory;
}

}  // namespace

void* operator new(std::size_t size) { return TakeOrThrow(size); }
void* operator new[](std::size_t size) { return TakeOrThrow(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return TakeOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return TakeOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void operator delete(void* memory) noexcept { GiveBack(memory); }
void operator delete[](void* memory) noexcept { GiveBack(memory); }
void operator delete(void* memory, std::size_t) noexcept { GiveBack(memory); }
void operator delete[](void* memory, std::size_t) noexcept { GiveBack(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { GiveBack(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { GiveBack(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { GiveBack(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { GiveBack(memory); }

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

// The most that the heap held above what it held before, while `work` ran.
template <class Work>
std::size_t MostHeldWhile(Work work) {
  const std::size_t before = g_heldBytes;
  g_mostBytes = before;
  work();
  return g_mostBytes - before;
}

// V1 text nests a bag as its escaped text, so a chain holds nearly all of its text at every level.
// Reading a chain, and each level, and the string at the end takes a few times the text, not one
// for each level, in each encoding; so does reading it into a bag of another version, which reads
// every level at once.
TEST(ReadMemory, OfADeepChainIsAFewTimesItsText) {
  constexpr int kLevels = 255;
  CWireObject tree;
  CWireObject* bag = &tree;
  for (int level = 0; level < kLevels; ++level) bag = &bag->SetPropBag(5);
  bag->SetPropString(3, SWCharString(std::u16string(1 << 18, u'x')));

  for (const auto textVersion : {kV1, kV2, kV3}) {
    const SAsciiString text = CWireObject(tree, textVersion).MakeURLA();
    for (const auto version : {kV1, kV3}) {
      SWCharString innermost;
      const std::size_t most = MostHeldWhile([&] {
        const CWireObject top(text, version);
        const CWireObject* level = &top;
        for (int i = 0; i < kLevels; ++i) level = &level->GetPropBag(5);
        level->GetPropString(3, innermost);
      });
      EXPECT_EQ(innermost.size(), std::size_t{1} << 18);
      EXPECT_LT(most, 6 * text.size())
          << "text " << textVersion << " of " << text.size() << " read into " << version;
    }
  }
}

}  // namespace
}  // namespace Veklibhelper500
