/*
 * Holds what the cell classes inherit: the release of a reference, the kind, flag and
 * version-delta bits packed into m_word, and fallbacks for what a cell class does not define
 * itself. Assignment and comparison mean nothing without a value, so here they assert. The string
 * size estimates serve the cells' getSize.
 */
#include <cstdlib>

#include "platform/base/trace.h"
#include "veklibhelper/typeholder.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "typeholder";

template <class Char>
std::size_t EstimateAllocation(const SString_t<Char>& text) {
  // With two-byte characters, a capacity of 5 is 10 bytes and counts 16 + 16 = 32; a capacity of
  // 10 is 20 bytes and counts 16 + 20 + 4 = 40.
  constexpr std::size_t kHeader = 16, kSmallestBlock = 16, kBlockOverhead = 4;
  const std::size_t bytes = text.capacity() * sizeof(Char);
  if (bytes == 0) return kHeader;
  return kHeader + (bytes < kSmallestBlock ? kSmallestBlock : bytes + kBlockOverhead);
}

}  // namespace

TypeHolder& TypeHolder::operator=(const TypeHolder&) {
  VEK_ASSERT(false,
             "Should not call into TypeHolder::operator=, the child class should implement the "
             "operator=");
  std::abort();
}

std::int32_t TypeHolder::release() const {
  // At a count of 1 the caller holds the last reference, so the object is deleted without a
  // decrement. No member may be touched after that.
  if (GetRefCount() != 1) return CRefCount::release();
  delete this;
  return 0;
}

void TypeHolder::Report(const char* expression, int line) {
  SAssert(kTraceSource, line, expression);
}

void TypeHolder::setVersionDelta(unsigned short newVersionDelta) {
  VEK_ASSERT(((newVersionDelta << STARTBIT_VERSIONDELTA) & ~BITMASK_VERSIONDELTA) == 0);
  // The old field is cleared first, and the mask keeps a delta that is too large from spilling
  // into the neighbouring bits.
  m_word = (m_word & ~BITMASK_VERSIONDELTA) |
           ((newVersionDelta << STARTBIT_VERSIONDELTA) & BITMASK_VERSIONDELTA);
}

bool TypeHolder::TestEncryptedFlag() const { return isPropBitSet(BIT_PROPENCRYPTED); }

void TypeHolder::ClearFlags(std::uint32_t flagMask) {
  VEK_ASSERT((flagMask & BITMASK_KIND) == 0);
  // The kind bits are put back into the mask, so they survive even when flagMask names them.
  m_word &= ~flagMask | BITMASK_KIND;
}

int TypeHolder::compare(const TypeHolder*) const {
  VEK_ASSERT(false);
  return -1;
}

int TypeHolder::compareNoCase(const TypeHolder* p) const { return compare(p); }

std::size_t TypeHolder::getSize() const { return 28; }

void TypeHolder::EncodeAndAppendToString(SAsciiString& out, int id) const {
  EncodeAndAppendToString(out, id, BITMASK_NOTVERSIONDELTA, 0);
}

void TypeHolder::AppendRecord(SAsciiString& out, int id, std::uint32_t mask, std::uint32_t orFlags,
                              UrlVersion) const {
  EncodeAndAppendToString(out, id, mask, orFlags);
}

std::size_t GetStringAllocSize(const SWCharString& text) { return EstimateAllocation(text); }
std::size_t GetStringAllocSize(const SAsciiString& text) { return EstimateAllocation(text); }

bool operator<(const CORBA_String_var& left, const CORBA_String_var& right) {
  return left.view() < right.view();
}

}  // namespace Veklibhelper500
