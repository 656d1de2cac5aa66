// Construction, the dictionary's entry points, cells by id, and what walks the whole bag.

#include <bit>
#include <new>
#include <vector>

#include "platform/base/format.h"
#include "platform/base/int_cast.h"
#include "platform/base/trace.h"
#include "veklibhelper/bag/cells.h"
#include "veklibhelper/bag/encrypted_scan.h"
#include "veklibhelper/bag/filters.h"
#include "veklibhelper/bag/nesting.h"
#include "veklibhelper/values/property_name_map.h"
#include "veklibhelper/wireob.h"
#include "veklibhelper/wireob_holder.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "wireob";

bool HoldsEncryptedBagText(const TypeHolder& cell) {
  if (cell.getKind() != CORBA_tk_wstring) return false;
  const SWCharString& text = static_cast<const SWCharStringHolder&>(cell).value();
  return IsBagText(text.data(), text.size(), false) &&
         ScanTextForEncryptedFlag(text.data(), text.size());
}

WireObjectHolder::BagPtr ViewIn(const TypeHolder& cell) {
  if (cell.getKind() != tcPropBag) return nullptr;
  const auto* holder = dynamic_cast<const WireObjectHolder*>(&cell);
  return holder ? holder->GetView() : nullptr;
}

// `cell` itself, or a clone if later writes through a view would show in it.
TypeHolder::Ptr Shareable(const TypeHolder::Ptr& cell) {
  const WireObjectHolder::BagPtr view = cell ? ViewIn(*cell) : nullptr;
  if (!view) return cell;

  // The clone factory would give the bag its holder's version, and so change its text.
  const TypeHolder::Ptr clone = TypeHolder::CreateTypeHolder(
      SAsciiString(), static_cast<WireObjectHolder&>(*cell).getVersion());
  if (!clone) throw std::bad_alloc();
  static_cast<WireObjectHolder&>(*clone).setValueShared(MakeRef<CWireObject>(*view));
  clone->setFlag(cell->getFlag());
  return clone;
}

}  // namespace

int PropKey::Lookup(WideText name) { return CWireObject::LookupProperty(name); }

void CWireObject::InitializeStaticPropertyMap() { PropertyNameMap::Initialize(); }
void CWireObject::TerminateStaticPropertyMap() { PropertyNameMap::Terminate(); }

int CWireObject::LookupProperty(WideText name) { return PropertyNameMap::Shared().IdOf(name); }

bool CWireObject::LookupProperty(int id, SWCharStringCI& name) {
  return PropertyNameMap::Shared().NameOf(id, name);
}

void CWireObject::InitializeStaticNumProps(const SWCharStringCI& prefix, int family) {
  PropertyNameMap::Shared().AddFamily(prefix, family);
}

CWireObject::CWireObject() : CWireObject(TypeHolder::eUrlVersion3) {}

CWireObject::CWireObject(UrlVersion version) : m_urlVersion(version) { PropertyNameMap::Shared(); }

CWireObject::CWireObject(const char16_t* text, UrlVersion version) : CWireObject(version) {
  Set(text);
}

CWireObject::CWireObject(const SWCharString& text, UrlVersion version) : CWireObject(version) {
  Set(text);
}

CWireObject::CWireObject(const SAsciiString& text, UrlVersion version) : CWireObject(version) {
  Set(text);
}

CWireObject::CWireObject(const CWireObject& other, UrlVersion version)
    : CRefCount(), m_urlVersion(version ? version : other.m_urlVersion) {
  Set(other);
}

CWireObject& CWireObject::operator=(const CWireObject& other) {
  if (&other != this) Set(other);
  return *this;
}

CWireObject::~CWireObject() = default;

CSmartRefCountPtr<CWireObject> CWireObject::SafeCast(CRefCount* object) {
  return Retain(dynamic_cast<CWireObject*>(object));
}

void CWireObject::SetPropW(int id, const TypeHolder::Ptr& cell) {
  TypeHolder::Ptr value = Shareable(cell);
  if (!VEK_ASSERT(value, ReportedAs("value != NULL"))) return;
  if (NestingCheck::IsRefused(*value)) {
    VEK_ASSERT(false,
               BuildAssertMSG(id, ToSWCharString(FormatText("SetPropW() - %1!", kRefusedMessage))));
    return;
  }
  if (NestingCheck check; !check.Store(*this, *value)) {
    VEK_ASSERT(false,
               BuildAssertMSG(id, ToSWCharString(FormatText("SetPropW() - %1!", kTooDeepMessage))));
    return;
  }
  m_properties.Store(id & kPropertyIdMask, std::move(value));
}

bool CWireObject::StoreNested(int id, const TypeHolder::Ptr& cell, const char* operation) {
  if (NestingCheck check; !check.Store(*this, *cell)) {
    return VEK_ASSERT(
        false,
        BuildAssertMSG(id, ToSWCharString(FormatText("%1 - %2!", operation, kTooDeepMessage))));
  }
  SetPropW(id, cell);
  return true;
}

TypeHolder::Ptr CWireObject::MakeCheckedBagCell(const SAsciiString& text) const {
  const TypeHolder::Ptr cell = TypeHolder::CreateTypeHolder(SAsciiString(), m_urlVersion);
  if (!cell) throw std::bad_alloc();
  auto& holder = static_cast<WireObjectHolder&>(*cell);
  holder.m_level = m_level;
  return holder.AcceptText(text) ? cell : nullptr;
}

int CWireObject::GetPropW(int id, TypeHolder::ConstPtr& cell) const {
  const TypeHolder* found = m_properties.Find(id & kPropertyIdMask);
  if (found) cell = Retain(found);
  return found != nullptr;
}

int CWireObject::GetPropDeleted(int, TypeHolder::ConstPtr&) const { return 0; }

int CWireObject::GetWriteProp(int id, TypeHolder::Ptr& cell) {
  TypeHolder* found = m_properties.Find(id & kPropertyIdMask);
  if (!found) return 0;
  cell = Retain(found);
  MakePropWritable(id, cell);
  return cell != nullptr;
}

void CWireObject::MakePropWritable(int id, TypeHolder::Ptr& cell) {
  if (IsPropWritable(cell)) {
    NestingCheck::Place(*this, *cell);
    return;
  }
  const WireObjectHolder::BagPtr view = ViewIn(*cell);
  TypeHolder::Ptr clone = TypeHolder::CreateTypeHolder(*cell, TypeHolder::eUrlVersionNone);
  cell = nullptr;
  if (!VEK_ASSERT(clone, ReportedAs("Value != NULL"))) return;
  SetPropW(id, clone);
  // A clone that the bag refused would be written for nobody, and lost.
  if (m_properties.Find(id & kPropertyIdMask) != clone.Get()) return;
  cell = std::move(clone);
  NestingCheck::Place(*this, *cell);
  // Those who write through the view must go on reaching this bag.
  if (view) static_cast<WireObjectHolder&>(*cell).setValueShared(view);
}

int CWireObject::RemovePropW(int id) { return m_properties.Erase(id & kPropertyIdMask); }

void CWireObject::MarkPropDeleted(int id) {
  const TypeHolder::Ptr marker = MakeRef<SWCharStringHolder>();
  marker->setPropBit(ePropDelete);
  RemovePropW(id);
  SetPropW(id, marker);
}

void CWireObject::RemoveAll() { m_properties.Clear(); }

void CWireObject::GetPropertyIds(CPropList& ids) const {
  ids.clear();
  ids.reserve(GetCount());
  for (const auto& entry : m_properties) ids.push_back(entry.id);
}

unsigned int CWireObject::GetTotalSize() const {
  constexpr std::uint64_t kBagSize = 76, kNodeSize = 28;
  const auto count = int_cast<unsigned int>(GetCount());
  const std::uint64_t levels = std::bit_width(count | 2u) - 1;

  std::uint64_t total = kBagSize + kNodeSize * levels * count;
  for (const auto& entry : m_properties) total += entry.cell->getSize();
  return int_cast<unsigned int>(total);
}

bool CWireObject::TestEncryptedFlag() const {
  return std::ranges::any_of(m_properties, [](const PropertyMap::Entry& entry) {
    return entry.cell->TestEncryptedFlag() || HoldsEncryptedBagText(*entry.cell);
  });
}

void CWireObject::ClearFlags(std::uint32_t mask) {
  for (const auto& entry : m_properties) entry.cell->ClearFlags(mask);
}

template <class Filter>
void CWireObject::CopyFrom(const CWireObject& other, Filter takes) {
  // Emptying this bag may empty or destroy `other`, so it is read first.
  const bool shares = other.m_urlVersion == m_urlVersion;
  std::vector<PropertyMap::Entry> taken;
  taken.reserve(other.GetCount());
  for (const auto& [id, cell] : other.m_properties) {
    if (!takes(id, cell)) continue;
    taken.push_back(
        {id, shares ? Shareable(cell) : TypeHolder::CreateTypeHolder(*cell, m_urlVersion)});
  }
  NestingCheck check;
  for (const auto& [id, cell] : taken) {
    if (cell && !check.Store(*this, *cell)) {
      VEK_ASSERT(false, "CWireObject::Set() - %1!", kTooDeepMessage);
      return;
    }
  }

  RemoveAll();
  m_properties.Expect(taken.size());
  for (const auto& [id, cell] : taken) SetPropW(id, cell);
}

void CWireObject::Set(const CWireObject& other, EnumPropOptions bit, bool value) {
  CopyFrom(other,
           [=](int, const TypeHolder::Ptr& cell) { return PassesBitFilter(*cell, bit, value); });
}

void CWireObject::Set(const CWireObject& other, std::uint32_t anyOf, std::uint32_t noneOf) {
  CopyFrom(other, [&](int id, const TypeHolder::Ptr& cell) {
    return other.ShouldIncludeProp(id, cell, anyOf, noneOf);
  });
}

bool CWireObject::ShouldIncludeProp(int, TypeHolder::Ptr cell, std::uint32_t anyOf,
                                    std::uint32_t noneOf) const {
  const std::uint32_t flags = cell->getFlag();
  return !(flags & noneOf) && (anyOf == 0 || (flags & anyOf));
}

SWCharString CWireObject::BuildAssertMSG(int id, SWCharString message, short kind) const {
  SWCharString text = u"Property Name: ";
  text << NameForDisplay(id);
  if (kind != 0) text << u" Property Kind: " << kind;
  return text << u" msg: " << message;
}

}  // namespace Veklibhelper500
