// The thread-safe bag: construction, its views, and the marks that travel up through them.

#include <atomic>

#include "platform/base/trace.h"
#include "veklibhelper/bag/cells.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/propwireob.h"
#include "veklibhelper/values/property_name_map.h"
#include "veklibhelper/wireob_holder.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "propwireob";

std::uint64_t NextCreationNumber() {
  static constinit std::atomic<std::uint64_t> next = 0;
  return next.fetch_add(1, std::memory_order_relaxed);
}

const WireObjectHolder* FindHolder(const PropertyMap& properties, int id) {
  return dynamic_cast<const WireObjectHolder*>(properties.Find(id & kPropertyIdMask));
}

}  // namespace

CPropWireObject::CPropWireObject()
    : CPropWireObject(STimeZone::TZ_Local(), TypeHolder::eUrlVersion3) {}

CPropWireObject::CPropWireObject(const STimeZone& zone, UrlVersion version)
    : CPropWireObject(nullptr, 0, zone, version) {}

CPropWireObject::CPropWireObject(CPropWireObject* parent, int parentPropId, const STimeZone& zone,
                                 UrlVersion version)
    : CWireObject(version),
      m_lock(parent ? parent->m_lock : std::make_shared<CS_Wrapper>()),
      m_timeZone(zone),
      m_creationNumber(NextCreationNumber()),
      m_parent(parent),
      m_parentReference(Retain(parent)),
      m_parentPropId(parentPropId),
      m_memberCountPropId(PropId::ZQ_TOTAL) {}

CPropWireObject::CPropWireObject(CPropWireObject* parent, int parentPropId, const STimeZone& zone,
                                 const SWCharString& text, UrlVersion version)
    : CPropWireObject(parent, parentPropId, zone, version) {
  Set(text);
}

CPropWireObject::CPropWireObject(CPropWireObject* parent, int parentPropId, const STimeZone& zone,
                                 const SAsciiString& text, UrlVersion version)
    : CPropWireObject(parent, parentPropId, zone, version) {
  Set(text);
}

CPropWireObject::CPropWireObject(CPropWireObject* parent, int parentPropId, const STimeZone& zone,
                                 const CWireObject& source, UrlVersion version)
    : CPropWireObject(parent, parentPropId, zone, version ? version : source.GetUrlVersion()) {
  Set(source);
}

CPropWireObject::CPropWireObject(const CPropWireObject* source, UrlVersion version)
    : CPropWireObject(source->Parent().Get(), source->getParentPropId(), source->m_timeZone,
                      *source, version) {
  m_memberCountPropId = source->m_memberCountPropId;
  m_memberPrefix = source->m_memberPrefix;
}

CPropWireObject::CPropWireObject(const CPropWireObject& other)
    : CPropWireObject(&other, TypeHolder::eUrlVersionNone) {
  m_mappedProperties = other.m_mappedProperties;
}

// Views can still be attached to a detached view, or to a bag on the stack or in another object.
CPropWireObject::~CPropWireObject() { DropViews(); }

CPropWireObject::Ptr CPropWireObject::Parent() const {
  const Guard guard(*m_lock);
  return m_parent && m_parent->TryAddRef() ? Ptr(m_parent) : nullptr;
}

CSmartRefCountPtr<const CPropWireObject> CPropWireObject::getParent() const { return Parent(); }

int CPropWireObject::getParentPropId() const {
  const Guard guard(*m_lock);
  return m_parentPropId;
}

// The cached view of `id`, or null. The inherited operations can replace a property behind the
// cache's back, so a view that is no longer the property's value is dropped here.
CPropWireObject::Ptr CPropWireObject::CurrentView(int id) {
  const auto cached = m_childBags.find(id & kPropertyIdMask);
  if (cached == m_childBags.end()) return nullptr;
  const WireObjectHolder* holder = FindHolder(Properties(), id);
  if (holder && holder->GetView().Get() == cached->second.Get()) return cached->second;
  DropView(id);
  return nullptr;
}

void CPropWireObject::AttachView(int id, const Ptr& view) {
  view->m_parentPropId = id;
  UpdateExistingPropertyBag(id, view);
  m_childBags[id & kPropertyIdMask] = view;
}

// Takes the view of `id` out of the cache without detaching it, and leaves the property a copy.
CPropWireObject::Ptr CPropWireObject::TakeView(int id) {
  const Ptr view = CurrentView(id);
  if (TypeHolder::Ptr cell; view && GetWriteProp(id, cell)) {
    static_cast<WireObjectHolder&>(*cell).setValueShared(MakeRef<CWireObject>(*view));
  }
  m_childBags.erase(id & kPropertyIdMask);
  return view;
}

void CPropWireObject::DropView(int id) {
  if (const auto entry = m_childBags.extract(id & kPropertyIdMask)) {
    entry.mapped()->RemoveChildReferences();
  }
}

void CPropWireObject::DropViews() {
  while (!m_childBags.empty()) DropView(m_childBags.begin()->first);
}

CPropWireObject::PropWireObError CPropWireObject::GetPropertyBag(int id, Ptr& view) {
  // Filled last: it may hold the caller's only reference to this bag.
  Ptr found;
  const PropWireObError result = FindOrMakeView(id, found);
  if (result == eNoError || result == eCreationFailed) view = std::move(found);
  return result;
}

CPropWireObject::PropWireObError CPropWireObject::FindOrMakeView(int id, Ptr& view) {
  const Guard guard(*m_lock);
  view = CurrentView(id);
  if (view) return eNoError;
  if (!isExistingPropName(id)) return ePropertyNotFound;
  if (!HasFlag(*this, id, ePropBag) || !FindHolder(Properties(), id)) return eNotAPropertyBag;

  // The holder does the decoding, as it knows how deep its text lies.
  TypeHolder::Ptr cell;
  if (!GetWriteProp(id, cell)) return eCreationFailed;
  const WireObjectHolder::BagPtr contents = static_cast<WireObjectHolder&>(*cell).value();
  if (!contents) return eCreationFailed;
  cell = nullptr;

  view = MakeRef<CPropWireObject>(this, id, m_timeZone, *contents, GetUrlVersion());
  view->m_isView = true;
  // Another thread may have detached this view unknown to its user, and then nobody would break the
  // cycle.
  if (m_isView && !m_parent) view->m_parentReference = nullptr;
  AttachView(id, view);
  return eNoError;
}

CPropWireObject::PropWireObError CPropWireObject::GetPropertyBag(const SWCharStringCI& name,
                                                                 Ptr& view) {
  return GetPropertyBag(LookupProperty(name), view);
}

bool CPropWireObject::IsPropertyBagCreated(PropKey key, Ptr& view) {
  const Ptr self = Retain(this);  // `view` may hold the caller's only reference.
  const Guard guard(*m_lock);
  const Ptr current = CurrentView(key.id);
  if (current) view = current;
  return current != nullptr;
}

bool CPropWireObject::AddPropertyBag(int id) {
  const Guard guard(*m_lock);
  Ptr view;
  const PropWireObError result =
      HasFlag(*this, id, ePropDelete) ? ePropertyNotFound : GetPropertyBag(id, view);
  if (result != ePropertyNotFound) return result == eNoError;
  return AddProperty(id, SWCharString(), FlagOf(ePropBag));
}

void CPropWireObject::RemoveChildReferences() {
  const Guard guard(*m_lock);
  DropViews();
  m_parent = nullptr;
  m_parentReference = nullptr;
}

void CPropWireObject::RemoveAll() {
  const Guard guard(*m_lock);
  const Ptr parent = Parent();
  Ptr reference = m_parentReference;
  RemoveChildReferences();
  m_parent = parent.Get();
  m_parentReference = std::move(reference);
  CWireObject::RemoveAll();
}

bool CPropWireObject::ChangeFlags(int id, std::uint32_t set, std::uint32_t clear) {
  const Guard guard(*m_lock);
  TypeHolder::Ptr cell;
  if (!GetWriteProp(id, cell)) return false;
  cell->setFlag((cell->getFlag() | set) & ~clear);
  return true;
}

bool CPropWireObject::MarkPropertyDirty(int id) { return ChangeFlags(id, FlagOf(ePropDirty), 0); }

bool CPropWireObject::CleanupDirtyProperty(int id) {
  return ChangeFlags(id, 0, FlagOf(ePropDirty));
}

void CPropWireObject::CleanupDirtyProperties() {
  const Guard guard(*m_lock);
  for (const auto& entry : Properties()) {
    // A clean cell is not written to: another thread may be reading it in a copy of this bag.
    if (entry.cell->isPropBitSet(ePropDirty)) entry.cell->unsetPropBit(ePropDirty);
  }
}

void CPropWireObject::MarkParentDirty(int id) {
  const Guard guard(*m_lock);
  if (const Ptr parent = Parent()) {
    parent->MarkPropertyDirty(m_parentPropId);
    parent->MarkParentDirty(id);
  }
}

void CPropWireObject::UpdateUrlProps() {
  const Guard guard(*m_lock);
  for (const auto& [id, view] : m_childBags) {
    if (VEK_ASSERT(isExistingPropName(id), ReportedAs("FALSE")) && HasFlag(*this, id, ePropDirty)) {
      view->CleanupDirtyProperties();
      view->UpdateUrlProps();
    }
  }
}

SAsciiString CPropWireObject::MakeFullURLA() {
  const Guard guard(*m_lock);
  UpdateUrlProps();
  return MakeURLA(0, 0);
}

SWCharString CPropWireObject::MakeFullURLW() {
  const Guard guard(*m_lock);
  UpdateUrlProps();
  return MakeURLW();
}

}  // namespace Veklibhelper500
