#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/critical_section.h"
#include "platform/base/interlocked.h"
#include "platform/base/mutex.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// A property id has 29 bits. Fixed ids lie below `kFirstFamilyId`. From there on, bits 24-27 name a
// numbered family and the rest its member. Dynamic ids lie above `kDynamicIdBase`.
inline constexpr int kPropertyIdMask = 0x1FFFFFFF;
inline constexpr int kFamilyShift = 24;
inline constexpr int kFirstFamilyId = 1 << kFamilyShift;
inline constexpr int kMemberMask = kFirstFamilyId - 1;
inline constexpr int kDynamicIdBase = 0x10000000;

// The property dictionary; hosts reach it through the statics of `CWireObject`. Any thread may look
// up. Only dynamic names take a lock, for nothing else changes once the dictionary is shared.
class PropertyNameMap {
 public:
  // The process's dictionary. Building it here counts a reference that is never given back.
  static PropertyNameMap& Shared() {
    if (!s_pPropNameMap.load(std::memory_order_acquire)) [[unlikely]]
      Initialize();
    return *s_pPropNameMap.load(std::memory_order_acquire);
  }

  static void Initialize();
  static void Terminate();

  PropertyNameMap();

  int IdOf(Nimbra500::WideText name);
  bool NameOf(int id, Nimbra500::SWCharStringCI& name) const;

  // A prefix or family that is already registered keeps its entry.
  void AddFamily(const Nimbra500::SWCharString& prefix, int family);

 private:
  // Shorter names first, so that most comparisons read no text.
  struct LessNoCase {
    bool operator()(std::u16string_view left, std::u16string_view right) const;
  };
  using NoCaseIndex = std::map<std::u16string_view, int, LessNoCase>;

  void AddToMaps(std::u16string_view name, int id);
  bool FindFamilyMember(std::u16string_view name, int& id) const;
  int DynamicIdOf(std::u16string_view name);
  Nimbra500::SWCharString FixedNameOf(int id) const;

  static Nimbra500::SInterlockedPtr<PropertyNameMap*> s_pPropNameMap;
  static Nimbra500::CS_Wrapper s_PropNameMapPtrCS;  // Guards creation, release and the count.
  static std::int32_t s_PropNameMapRefCount VEK_GUARDED_BY(s_PropNameMapPtrCS);

  std::unordered_map<std::u16string_view, int> m_fixedIds;
  NoCaseIndex m_fixedIdsNoCase;
  std::unordered_map<int, Nimbra500::SWCharString> m_fixedNames;

  std::map<Nimbra500::SWCharString, int, std::less<>> m_familyBits;
  std::map<int, Nimbra500::SWCharString> m_familyPrefixes;

  mutable Nimbra500::Mutex m_dynamicLock;
  // In the order of their ids.
  std::vector<Nimbra500::SWCharString> m_dynamicNames VEK_GUARDED_BY(m_dynamicLock);
  NoCaseIndex m_dynamicIds VEK_GUARDED_BY(m_dynamicLock);  // Its keys view `m_dynamicNames`.
};

}  // namespace Veklibhelper500
