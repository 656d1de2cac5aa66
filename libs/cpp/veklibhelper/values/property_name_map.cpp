/*
 * Turns property names into ids and ids back into names for the whole process. The constructor
 * fills the fixed and family tables, `Initialize` then publishes the finished object, and lookups
 * read those tables without a lock. A name is tried as a placeholder, a family member, a fixed
 * name and last a dynamic one, whereas the range of an id alone decides where its name is sought.
 */
#include "veklibhelper/values/property_name_map.h"

#include <memory>

#include "platform/base/number_text.h"
#include "platform/base/trace.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "wireobinit";

struct FixedProperty {
  int id;
  const char16_t* name;
};

constexpr FixedProperty kFixedProperties[] = {
#define VEK_PROPERTY(id, name, stem) {id, u"" #name},
#define VEK_DOTTED_PROPERTY(id, name, stem) {id, u"" name},
#include "veklibhelper/property_table.inc"
};

// Families 1 to 15. The first is that of bare numbers, which index arrays.
constexpr const char16_t* kFamilyPrefixes[] = {
    u"",
    u"ZQ_FILE",
    u"ZQ_TEMPLATE_DATE",
    u"ZQ_TEMPLATE_DAY",
    u"ZQ_FOLDER_NAME",
    u"ZQ_FOLDER_ID",
    u"ZQ_FOLDER_OBTYPE",
    u"ZQ_LOGON",
    u"ZQ_PROMPT",
    u"ZQ_VALUE",
    u"ZQ_ALERT",
    u"ZQ_GROUP_MEMBER",
    u"ZQ_SUBGROUP",
    u"ZQ_SUBST_STRING",
    u"ZQ_CIPHER",
};

// Reads a number that fits below the family bits.
bool ReadLowId(std::u16string_view digits, int& number) {
  std::uint32_t value = 0;
  // `number` is set only on success. The largest that passes is 16777215; one more would spill
  // into the family bits.
  if (!StringConvToInteger(digits, value) || value > kMemberMask) return false;
  number = static_cast<int>(value);
  return true;
}

// Reads "#<id>#", the name of an id that the table lacks.
bool ReadPlaceholderName(std::u16string_view name, int& id) {
  // The length test keeps a lone "#" from serving as both ends and `size() - 2` from wrapping
  // round.
  return name.size() >= 2 && name.front() == u'#' && name.back() == u'#' &&
         ReadLowId(name.substr(1, name.size() - 2), id);
}

}  // namespace

// None of these has a destructor to run, so bags work from any static's constructor or destructor.
constinit SInterlockedPtr<PropertyNameMap*> PropertyNameMap::s_pPropNameMap;
constinit CS_Wrapper PropertyNameMap::s_PropNameMapPtrCS;
constinit std::int32_t PropertyNameMap::s_PropNameMapRefCount = 0;

void PropertyNameMap::Initialize() {
  const std::lock_guard lock(s_PropNameMapPtrCS);
  if (!s_pPropNameMap.nonInterlockedRead()) {
    VEK_TRACE("Creating the shared CWireObject::PropertyNameMap");
    VEK_ASSERT(s_PropNameMapRefCount == 0, "Reference count should be zero here!");
    // Built in full before it is published: if construction throws, the pointer stays null and the
    // count unchanged, so a later call can try again.
    auto built = std::make_unique<PropertyNameMap>();
    VEK_TRACE("Setting static property map");
    s_pPropNameMap.store(built.release(), std::memory_order_release);
  }
  ++s_PropNameMapRefCount;
  VEK_TRACE("CWireObject::InitializeStaticPropertyMap() - reference count: %1",
            s_PropNameMapRefCount);
}

void PropertyNameMap::Terminate() {
  const std::lock_guard lock(s_PropNameMapPtrCS);
  VEK_TRACE("CWireObject::TerminateStaticPropertyMap() - reference count: %1",
            s_PropNameMapRefCount);
  // Without a dictionary the count is left alone, so it cannot go negative. After two calls of
  // `Initialize`, the first `Terminate` lowers the count to 1 and the second deletes.
  if (!s_pPropNameMap.nonInterlockedRead() || --s_PropNameMapRefCount > 0) return;
  VEK_TRACE("Releasing static property map");
  const std::unique_ptr<PropertyNameMap> released(s_pPropNameMap.exchange(nullptr));
}

PropertyNameMap::PropertyNameMap() {
  m_fixedIds.reserve(std::size(kFixedProperties));
  m_fixedNames.reserve(std::size(kFixedProperties));
  for (const auto& [id, name] : kFixedProperties) AddToMaps(name, id);

  int family = 0;
  // The place of a prefix is its family number, which V3 keys carry, so moving an entry changes
  // the ids that peers read.
  for (const char16_t* prefix : kFamilyPrefixes) AddFamily(prefix, ++family);
}

// Both name indexes keep views, so `name` must outlive the dictionary, as the table's literals do.
// The first entry wins for a repeated id, and in the no-case index for names that differ only in
// case.
void PropertyNameMap::AddToMaps(std::u16string_view name, int id) {
  m_fixedIds.emplace(name, id);
  m_fixedIdsNoCase.emplace(name, id);
  m_fixedNames.emplace(id, name);
}

// Takes no lock, so it must not run beside lookups. `family` may be 15 at most: 16 << 24 is
// already `kDynamicIdBase`.
void PropertyNameMap::AddFamily(const SWCharString& prefix, int family) {
  m_familyBits.emplace(prefix, family << kFamilyShift);
  m_familyPrefixes.emplace(family << kFamilyShift, prefix);
}

int PropertyNameMap::IdOf(WideText name) {
  if (int id; ReadPlaceholderName(name, id) || FindFamilyMember(name, id)) return id;
  // The exact match goes first, so that fixed names differing only in case each reach their own
  // id.
  if (const auto exact = m_fixedIds.find(name); exact != m_fixedIds.end()) return exact->second;
  const auto other = m_fixedIdsNoCase.find(name);
  return other != m_fixedIdsNoCase.end() ? other->second : DynamicIdOf(name);
}

bool PropertyNameMap::FindFamilyMember(std::u16string_view name, int& id) const {
  // A last character that is a digit also ensures that `firstDigit` is found. "ZQ_FILE12" splits
  // into family 2 and member 12, which gives 0x200000C.
  if (name.empty() || name.back() < u'0' || name.back() > u'9') return false;
  const std::size_t firstDigit = name.find_first_of(u"0123456789");
  const auto family = m_familyBits.find(name.substr(0, firstDigit));
  if (family == m_familyBits.end() || !ReadLowId(name.substr(firstDigit), id)) return false;
  id |= family->second;
  return true;
}

int PropertyNameMap::DynamicIdOf(std::u16string_view name) {
  // Search and insertion share one lock, or two threads could give the same name two ids.
  const std::lock_guard lock(m_dynamicLock);
  if (const auto known = m_dynamicIds.find(name); known != m_dynamicIds.end()) return known->second;
  const SWCharString& kept = m_dynamicNames.emplace_back(name);
  const int id = kDynamicIdBase + static_cast<int>(m_dynamicNames.size());
  // The key views the kept entry because the caller's text may not outlive the call. Later
  // spellings in another case get this id too, and `NameOf` gives back the first.
  m_dynamicIds.emplace(kept.view(), id);
  return id;
}

bool PropertyNameMap::NameOf(int id, SWCharStringCI& name) const {
  if (id < kFirstFamilyId) {
    name = FixedNameOf(id);
    return true;
  }
  if (id < kDynamicIdBase) {
    const auto family = m_familyPrefixes.find(id & ~kMemberMask);
    if (family == m_familyPrefixes.end()) return false;
    name = SWCharString(family->second) << (id & kMemberMask);
    return true;
  }

  const std::lock_guard lock(m_dynamicLock);
  // Ordinals start at 1, so the first dynamic id is 0x10000001 and `kDynamicIdBase` itself has no
  // name.
  const int ordinal = (id & kPropertyIdMask) - kDynamicIdBase;
  if (ordinal < 1 || ordinal > std::ssize(m_dynamicNames)) return false;
  name = m_dynamicNames[ordinal - 1];
  return true;
}

SWCharString PropertyNameMap::FixedNameOf(int id) const {
  static constexpr char kTraceSource[] = "wireob";
  const auto fixed = m_fixedNames.find(id & kPropertyIdMask);
  if (fixed != m_fixedNames.end()) return fixed->second;
  VEK_TRACE("Property %d is not found in std map", id);
  return SWCharString(u"#") << id << u'#';
}

bool PropertyNameMap::LessNoCase::operator()(std::u16string_view left,
                                             std::u16string_view right) const {
  // Texts of equal length that differ only in case are equivalent here, which makes `find` ignore
  // case.
  return left.size() != right.size() ? left.size() < right.size() : CompareNoCase(left, right) < 0;
}

}  // namespace Veklibhelper500
