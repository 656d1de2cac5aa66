#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/base/containers.h"
#include "platform/base/critical_section.h"
#include "platform/base/date_time.h"
#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"
#include "platform/windows/variant.h"
#include "veklibhelper/wireob.h"

namespace Veklibhelper500 {

// A bag for several threads, which records what has changed and hands out its nested bags as views.
//
// A view is the nested bag itself: what is written through it is part of its parent's text at once,
// and marks the property that holds it dirty on every level above. A parent keeps its views and a
// view keeps its parent, so hold the top of such a tree in a `CTopLevelPropWireObjectPtr`. A view
// whose property is removed or replaced is detached, and lives on as a bag without a parent. Views
// taken from it then do not keep it, so it needs no such pointer.
//
// One re-entrant lock serves a bag and all its views. The operations declared here take it. Those
// inherited from `CWireObject` (`Set`, `MakeURLA`, `GetPropLong`, ...) do not, and mark nothing:
// use them only while no other thread writes to the tree. A bag that is copied from is not locked
// either. A copy is independent of the original's views.
class VEK_API CPropWireObject : public CWireObject {
 public:
  using Ptr = Nimbra500::CSmartRefCountPtr<CPropWireObject>;

  enum PropWireObError : int { eNoError, eCreationFailed, ePropertyNotFound, eNotAPropertyBag };

  struct PropertyArrayElement {
    Nimbra500::SWCharStringCI m_name;
    std::int32_t m_propId = 0;
  };

  // In the local time zone.
  CPropWireObject();
  CPropWireObject(const Nimbra500::STimeZone& zone, UrlVersion version);

  // With a `parent`, the bag shares its lock and marks `parentPropId` there when it is written.
  CPropWireObject(CPropWireObject* parent, int parentPropId, const Nimbra500::STimeZone& zone,
                  const Nimbra500::SWCharString& text, UrlVersion version);
  CPropWireObject(CPropWireObject* parent, int parentPropId, const Nimbra500::STimeZone& zone,
                  const Nimbra500::SAsciiString& text, UrlVersion version);
  CPropWireObject(CPropWireObject* parent, int parentPropId, const Nimbra500::STimeZone& zone,
                  const CWireObject& source, UrlVersion version);

  // Both take the parent, the time zone and the naming of members too; only the second takes the
  // mapped bag. Version 0 keeps that of `source`, which must not be null.
  CPropWireObject(const CPropWireObject* source, UrlVersion version);
  CPropWireObject(const CPropWireObject& other);

  CPropWireObject& operator=(const CPropWireObject&) = delete;
  ~CPropWireObject() override;

  // The zone of the dates in VARIANTs.
  const Nimbra500::STimeZone& GetTimeZone() const { return m_timeZone; }

  // Orders the bags of a process by age, the same in every run. A copy is a new bag.
  std::uint64_t GetCreationNumber() const { return m_creationNumber; }

  // Null for a top-level or detached bag.
  Nimbra500::CSmartRefCountPtr<const CPropWireObject> getParent() const;
  int getParentPropId() const;

  // The bag that `GetPropertyFlags` and VARIANT reads ask for what this one lacks. Set it before
  // other threads read, and never in a circle.
  Ptr GetMappedProperties() const { return m_mappedProperties; }
  void SetMappedProperties(Ptr mapped) { m_mappedProperties = std::move(mapped); }

  // ---- Reading. `flags` gets the flag word without the kind.

  // These find deleted properties too. The text form reads any kind; the others want their own. A
  // failure leaves `value` alone, except that the bool form stores false.
  bool GetProperty(int id, Nimbra500::SWCharString& value, int& flags) const;
  bool GetProperty(int id, std::int32_t& value, int& flags) const;
  bool GetProperty(int id, bool& value, int& flags) const;
  bool GetProperty(int id, std::int16_t& value, int& flags) const;
  bool GetProperty(int id, double& value, int& flags) const;
  bool GetProperty(int id, Nimbra500::SDateTime& value, int& flags) const;

  // These are false for a deleted property. `value` must be initialised, and cleared afterwards
  // whatever the result.
  bool GetProperty(PropKey key, VARIANT& value, int& flags) const;
  bool GetPropertyFlags(int id, int& flags) const;

  // The live properties without and with `ePropHidden`, in id order.
  virtual void GetPropertyArray(Nimbra500::ZQArray<PropertyArrayElement>& array) const;
  virtual void GetHiddenPropertyArray(Nimbra500::ZQArray<PropertyArrayElement>& array) const;
  virtual void GetPropertyArrayHelper(Nimbra500::ZQArray<PropertyArrayElement>& array,
                                      bool hidden) const;

  // ---- Writing. What is written becomes dirty; a failure changes nothing.

  // False if the property is there. A deleted one is replaced, unless it is read-only.
  bool AddProperty(int id, const Nimbra500::SWCharString& value, int flags);
  bool AddProperty(int id, const char16_t* value, int flags);
  bool AddProperty(int id, const char* value, int flags) = delete;
  bool AddProperty(int id, std::int32_t value, int flags);
  bool AddProperty(int id, bool value, int flags);
  bool AddProperty(int id, std::int16_t value, int flags);
  bool AddProperty(int id, double value, int flags);
  bool AddProperty(int id, const Nimbra500::SDateTime& value, int flags);
  bool AddProperty(PropKey key, const VARIANT& value, int flags, bool markDirty);

  // Adds the property, or changes its value and keeps its kind and flags; a deleted one comes back.
  // Setting the value that it has marks nothing. A VARIANT is converted to the stored type.
  bool SetProperty(int id, const Nimbra500::SWCharString& value);
  bool SetProperty(int id, const char16_t* value);
  bool SetProperty(int id, const char* value) = delete;
  bool SetProperty(int id, std::int32_t value);
  bool SetProperty(int id, bool value);
  bool SetProperty(int id, std::int16_t value);
  bool SetProperty(int id, double value);
  bool SetProperty(int id, const Nimbra500::SDateTime& value);
  bool SetProperty(PropKey key, const VARIANT& value);

  // A bag without a parent keeps the property, deleted and dirty, so that a delta carries the
  // removal. A view drops it. Read-only is no protection.
  virtual bool RemoveProperty(const Nimbra500::SWCharStringCI& name);
  virtual bool RemoveProperty(int id);

  // Drops the property, in any bag.
  virtual bool RemoveLocalProperty(int id);

  // Detaches the views and keeps the parent. Marks nothing.
  void RemoveAll() override;

  // Replaces a live property of the new name, but refuses a deleted one. A view moves along.
  bool RenameProperty(const Nimbra500::SWCharStringCI& oldName,
                      const Nimbra500::SWCharStringCI& newName);

  // Takes the property with its flags from a bag of either class, and marks nothing. After a
  // success, `specialValue` goes to `SetSpecialProperties` unless it is null.
  bool CopyProperty(int id, const Nimbra500::CSmartRefCountPtr<const CWireObject>& source,
                    const VARIANT* specialValue);

  // ---- Views.

  // The same view for as long as it is attached. A deleted nested bag comes back to life.
  virtual PropWireObError GetPropertyBag(int id, Ptr& view);
  virtual PropWireObError GetPropertyBag(const Nimbra500::SWCharStringCI& name, Ptr& view);

  // Gives the view only if one is attached already.
  bool IsPropertyBagCreated(PropKey key, Ptr& view);

  // Adds an empty nested bag. True also if a live one is there, which stays as it is.
  bool AddPropertyBag(int id);

  // Detaches every view below this bag, and this bag from its parent. The contents stay.
  virtual void RemoveChildReferences();

  // ---- Dirty marks.

  virtual bool MarkPropertyDirty(int id);
  virtual bool CleanupDirtyProperty(int id);

  // Cleans this level only, and in place: bags that share the cells lose the marks too.
  virtual void CleanupDirtyProperties();

  // Marks, on each level above, the property that leads to this bag.
  virtual void MarkParentDirty(int id);

  // The whole text, after `UpdateUrlProps`.
  Nimbra500::SAsciiString MakeFullURLA();
  Nimbra500::SWCharString MakeFullURLW();

  // ---- Members: the properties named by a prefix and the numbers from 1 to a count, which is a
  // property too. All but the next three are false without a count or for an index outside it.

  // Chooses the count and the prefix, at first ZQ_TOTAL and none. A missing count becomes 0, and
  // one that is text becomes a number.
  bool SetMemberManagedProperties(int countPropId, Nimbra500::SWCharStringCI prefix);
  Nimbra500::SWCharStringCI GetMemberProp(int index) const;
  bool SetMemberCount(int count);
  bool GetMemberCount(int& count) const;

  bool GetMember(int index, Nimbra500::SWCharString& value, int& flags) const;
  bool GetMember(int index, std::int32_t& value, int& flags) const;
  bool GetMember(int index, VARIANT& value, int& flags) const;

  bool AddMember(const Nimbra500::SWCharString& value);
  bool AddMember(std::int32_t value);
  bool AddMember(const VARIANT& value);

  // Replaces the member, whatever its kind and flags were.
  bool SetMember(int index, const Nimbra500::SWCharString& value);
  bool SetMember(int index, std::int32_t value);
  bool SetMember(int index, const VARIANT& value);

  bool GetMemberBag(int index, Ptr& view);
  bool AddMemberBag();

  // The later members move down by one, with their views.
  bool RemoveMember(int index);

 protected:
  // Called under the lock after a VARIANT was added, or a change by VARIANT was tried.
  virtual void SetSpecialProperties(int id, const VARIANT& value);

  // Cleans the marks inside each view whose property is dirty.
  virtual void UpdateUrlProps();

 private:
  using Guard = std::lock_guard<Nimbra500::CS_Wrapper>;

  CPropWireObject(CPropWireObject* parent, int parentPropId, const Nimbra500::STimeZone& zone,
                  UrlVersion version);

  bool IsView() const override { return m_isView; }

  Ptr Parent() const;
  Ptr CurrentView(int id);
  PropWireObError FindOrMakeView(int id, Ptr& view);
  Ptr TakeView(int id);
  void AttachView(int id, const Ptr& view);
  void DropView(int id);
  void DropViews();

  bool ChangeFlags(int id, std::uint32_t set, std::uint32_t clear);
  bool NoteWrite(int id);
  bool Revive(int id, int flags);
  bool MoveProperty(int from, int to);
  std::optional<int> MemberId(int index) const;

  bool Replace(int id, const std::function<bool()>& write);
  template <class Write>
  bool WriteNew(int id, Write write);

  template <class T>
  bool GetTyped(int id, T& value, int& flags) const;
  template <class T>
  bool AddTyped(int id, const T& value, int flags);
  template <class T>
  bool SetTyped(int id, const T& value);

  template <class T>
  bool GetTypedMember(int index, T& value, int& flags) const;
  template <class T>
  bool SetTypedMember(int index, const T& value);
  template <class Add>
  bool AppendMember(Add add);

  // Never changes, not even on detaching: the bag may still be part of its former parent's text.
  const std::shared_ptr<Nimbra500::CS_Wrapper> m_lock;
  const Nimbra500::STimeZone m_timeZone;
  const std::uint64_t m_creationNumber;
  bool m_isView = false;
  Ptr m_mappedProperties;

  // Guarded by m_lock.
  Nimbra500::ZQMap<int, Ptr> m_childBags;
  CPropWireObject* m_parent;
  Ptr m_parentReference;  // Null where the parent is a detached view, whose end clears `m_parent`.
  std::int32_t m_parentPropId;
  std::int32_t m_memberCountPropId;
  Nimbra500::SWCharStringCI m_memberPrefix;
};

// Owns the top of a tree. The end of any copy detaches all the views, so that the tree can be
// freed; other holders of the bag get new views when they ask. Assignment detaches nothing.
class VEK_API CTopLevelPropWireObjectPtr : public CPropWireObject::Ptr {
 public:
  CTopLevelPropWireObjectPtr() = default;
  explicit CTopLevelPropWireObjectPtr(CPropWireObject* adopted) : CSmartRefCountPtr(adopted) {}
  explicit CTopLevelPropWireObjectPtr(CPropWireObject::Ptr bag)
      : CSmartRefCountPtr(std::move(bag)) {}
  CTopLevelPropWireObjectPtr(const CTopLevelPropWireObjectPtr&) = default;
  CTopLevelPropWireObjectPtr& operator=(const CTopLevelPropWireObjectPtr&) = default;

  ~CTopLevelPropWireObjectPtr() {
    if (*this) Get()->RemoveChildReferences();
  }
};

}  // namespace Veklibhelper500
