#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>

#include "platform/base/buffer.h"
#include "platform/base/containers.h"
#include "platform/base/date_time.h"
#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"
#include "platform/broker/sequence.h"
#include "veklibhelper/prop_list.h"
#include "veklibhelper/property_map.h"
#include "veklibhelper/typeholder.h"

struct VEK_property;

namespace Veklibhelper500 {

class NestingCheck;
class PropertyNameMap;

// A parameter that takes a property's id or its name. A name that is new is registered for good.
struct VEK_API PropKey {
  template <std::convertible_to<int> Id>
  PropKey(const Id& value) : id(value) {}

  template <Nimbra500::TextOf<char16_t> Name>
  PropKey(const Name& name) : id(Lookup(name)) {}

  int id;

 private:
  static int Lookup(Nimbra500::WideText name);
};

// A property bag: cells under property ids, in ascending id order. Only the low 29 bits of an id
// count. A cell may hold another bag (see wireob_holder.h), so a bag is a tree.
//
// A copy shares the cells, and whichever bag writes to a shared cell clones it first. A bag has no
// lock: any number of threads may read it, or one may write. Bags that share cells may be used by
// different threads.
//
// An `int` result is 1 for success and 0 for failure. A refusal is also reported as an assertion.
//
// Bags nest at most 256 levels below a bag that no cell holds. What would nest them deeper is
// refused, as the operation refuses other bad input, and changes nothing.
//
// The text of a nested bag that comes in other than through `Set` of text, by a setter, a cell's
// own setters or a property record, is read at once where it will lie, every nested level of
// every version included; text that its reader does not read whole is refused with the reader's
// own reports, and changes nothing. `Set` of text keeps reading nested bags when they are used.
class VEK_API CWireObject : public Nimbra500::CRefCount {
 public:
  using UrlVersion = TypeHolder::UrlVersion;
  using PropertyNameMap = Veklibhelper500::PropertyNameMap;

  // Bit numbers in a cell's flag word.
  enum EnumPropOptions : int {
    ePropAll = 16,  // In a filter: test no bit.
    ePropArrayKey = 18,
    ePropNoCopyButCommit = 19,
    ePropWasDeleted = 20,
    ePropIdList = 21,
    ePropBinary = 22,
    ePropEncrypted = 23,
    ePropHidden = 24,
    ePropNoCopy = 25,
    ePropDelete = 26,
    ePropBag = 27,
    ePropDateTime = 28,
    ePropDirty = 29,
    ePropMultilingual = 30,
    ePropReadOnly = 31,
  };

  // The flags or mask with just that bit.
  static constexpr std::uint32_t FlagOf(EnumPropOptions bit) { return 1u << (bit & 31); }

  // Thrown by `GetPropBag` and `SetPropBag`.
  struct VEK_API PropError {
    PropError(int id, const Nimbra500::SWCharString& name) : m_propName(name), m_propId(id) {}

    Nimbra500::SWCharString m_propName;
    std::int32_t m_propId;
  };
  struct VEK_API PropNotFound : PropError {
    using PropError::PropError;
  };
  struct VEK_API ReadOnlyProperty : PropError {
    using PropError::PropError;
  };
  struct VEK_API WrongPropType : PropError {
    WrongPropType(int id, const Nimbra500::SWCharString& name, int actualKind, int expectedKind)
        : PropError(id, name), m_actualKind(actualKind), m_expectedKind(expectedKind) {}

    std::int32_t m_actualKind;
    std::int32_t m_expectedKind;
  };

  struct PackOptions {
    std::int32_t compression = 0;
    std::int32_t encryption = 0;
  };

  // Walks a bag, which must not gain or lose a property meanwhile. It is its own range:
  //   for (const auto& [id, cell] : bag.GetPropertyIterator())
  class PropIterator {
   public:
    bool IsAtEnd() const { return m_position == m_end; }
    int GetKey() const { return m_position->id; }
    const TypeHolder::Ptr& GetValue() const { return m_position->cell; }

    PropIterator& operator++() {
      ++m_position;
      SkipDeleted();
      return *this;
    }

    const PropertyMap::Entry& operator*() const { return *m_position; }
    bool operator==(std::default_sentinel_t) const { return IsAtEnd(); }
    PropIterator begin() const { return *this; }
    std::default_sentinel_t end() const { return {}; }

   private:
    friend class CWireObject;

    PropIterator(const PropertyMap& map, bool skipsDeleted)
        : m_position(map.begin()), m_end(map.end()), m_skipsDeleted(skipsDeleted) {
      SkipDeleted();
    }

    void SkipDeleted() {
      while (m_skipsDeleted && !IsAtEnd() && GetValue()->isPropBitSet(ePropDelete)) ++m_position;
    }

    PropertyMap::const_iterator m_position;
    PropertyMap::const_iterator m_end;
    bool m_skipsDeleted;
  };

  CWireObject();
  explicit CWireObject(UrlVersion version);
  explicit CWireObject(const OBVarSeq<VEK_property>& properties,
                       UrlVersion version = TypeHolder::eUrlVersion3);

  // Holds what `Set` can read of the text.
  explicit CWireObject(const char16_t* text, UrlVersion version = TypeHolder::eUrlVersion3);
  explicit CWireObject(const Nimbra500::SWCharString& text,
                       UrlVersion version = TypeHolder::eUrlVersion3);
  explicit CWireObject(const Nimbra500::SAsciiString& text,
                       UrlVersion version = TypeHolder::eUrlVersion3);

  // Version 0 keeps that of `other`. The encryption key is neither copied nor assigned.
  CWireObject(const CWireObject& other, UrlVersion version = TypeHolder::eUrlVersionNone);

  // Keeps this bag's version.
  CWireObject& operator=(const CWireObject& other);

  ~CWireObject() override;

  // A new reference to `object` if it is a bag, else null.
  static Nimbra500::CSmartRefCountPtr<CWireObject> SafeCast(Nimbra500::CRefCount* object);

  UrlVersion GetUrlVersion() const { return m_urlVersion; }
  void SetUrlVersion(UrlVersion version) { m_urlVersion = version; }

  // Only kept: the bag encrypts nothing.
  const Nimbra500::SSimpleBuffer& GetEncryptionKey() const { return m_encryptionKey; }
  void SetEncryptionKey(const Nimbra500::SSimpleBuffer& key) { m_encryptionKey = key; }

  // ---- The property dictionary, one for the process. Any thread may use it.

  // Count references to the dictionary. One that is built by its first use is never destroyed. The
  // last reference may go only once no thread uses a bag; dynamic ids are stale after that.
  static void InitializeStaticPropertyMap();
  static void TerminateStaticPropertyMap();

  // The id of a fixed name (in any case), of a family member ("ZQ_FILE3", "12") or of "#<id>#". Any
  // other name gets a dynamic id, for good, which means nothing to another process.
  static int LookupProperty(Nimbra500::WideText name);

  // Every id has a name but an unassigned dynamic one: that gives false and leaves `name` alone.
  static bool LookupProperty(int id, Nimbra500::SWCharStringCI& name);

  // Registers a prefix for a numbered family. No other thread may be using the dictionary.
  static void InitializeStaticNumProps(const Nimbra500::SWCharStringCI& prefix, int family);

  // ---- Cells.

  // Shares `cell`, which must not be null. Replaces even a read-only property. A cell that holds
  // a view (see propwireob.h) is cloned instead.
  virtual void SetPropW(int id, const TypeHolder::Ptr& cell);

  // For an absent id these leave `cell` as it was. That of `GetWriteProp` is shared with no other
  // bag, and may be changed in place until this bag is next copied; it gives 0 and a null `cell`
  // if the shared cell could not be replaced by a clone.
  virtual int GetPropW(int id, TypeHolder::ConstPtr& cell) const;
  virtual int GetWriteProp(int id, TypeHolder::Ptr& cell);

  virtual int RemovePropW(int id);
  int RemovePropW(const char16_t* name) { return RemovePropW(LookupProperty(name)); }

  // Puts a marker in the property's place: an empty text with `ePropDelete`.
  virtual void MarkPropDeleted(int id);
  void MarkPropDeleted(const char16_t* name) { MarkPropDeleted(LookupProperty(name)); }

  virtual void RemoveAll();

  // ---- The whole bag. Delete markers count as properties.

  std::size_t GetCount() const { return m_properties.size(); }
  virtual void GetPropertyIds(CPropList& ids) const;
  PropIterator GetPropertyIterator() const { return {m_properties, false}; }
  PropIterator GetPropertyIteratorNoDeletes() const { return {m_properties, true}; }

  // An estimate in bytes. Throws `PositiveOverflowException` beyond 32 bits.
  virtual unsigned int GetTotalSize() const;

  // Whether any property is flagged encrypted, here, in a nested bag or in a V3 text in a string.
  virtual bool TestEncryptedFlag() const;

  // Clears the bits throughout the tree, in place: bags that share the cells lose them too.
  virtual void ClearFlags(std::uint32_t mask);

  // Replace this bag's properties by those of `other`, which may be this bag or lie inside it. The
  // first form leaves out those whose `bit` equals `value`. The second takes those that have one of
  // the bits of `anyOf` (0: all) and none of `noneOf`.
  void Set(const CWireObject& other, EnumPropOptions bit = ePropAll, bool value = false);
  void Set(const CWireObject& other, std::uint32_t anyOf, std::uint32_t noneOf);

  virtual bool ShouldIncludeProp(int id, TypeHolder::Ptr cell, std::uint32_t anyOf,
                                 std::uint32_t noneOf) const;

  // ---- Text. Properties that hold an any are never written.

  // Adds the properties in `text`, of any version, to this bag. Nested bags stay text until first
  // used. Returns false on empty or malformed text; the records before the fault are kept.
  virtual bool Set(const Nimbra500::SAsciiString& text);
  bool Set(const Nimbra500::SWCharString& text);
  bool Set(const char16_t* text);

  // The text in this bag's version, of the properties that have none of the bits of `exclude` and
  // all of `require`. The filters do not reach into nested bags, and version 1 ignores them.
  virtual Nimbra500::SAsciiString MakeURLA(std::uint32_t exclude = 0,
                                           std::uint32_t require = 0) const;
  virtual Nimbra500::SWCharString MakeURLW() const;

  // The dirty properties alone, without and with their dirty bit. Never V1 text.
  virtual Nimbra500::SAsciiString MakeURLADelta(std::uint32_t exclude = 0,
                                                std::uint32_t require = 0) const;
  virtual Nimbra500::SAsciiString MakeURLADeltaKeepDirtyFlag(std::uint32_t exclude = 0,
                                                             std::uint32_t require = 0) const;

  // The binary form, which is empty in this class.
  virtual Nimbra500::SImmutableBuffer MakeURLB(const PackOptions& options,
                                               const Nimbra500::SSimpleBuffer& key) const;
  virtual Nimbra500::SImmutableBuffer MakeURLB(const PackOptions& options) const;
  virtual Nimbra500::SImmutableBuffer MakeURLB() const;

  // Append V2 or V3 text, and V1 text. `mask` selects the flag bits that are written.
  virtual void EncodeAndAppendToString(Nimbra500::SAsciiString& text, std::uint32_t mask,
                                       std::uint32_t exclude, std::uint32_t require,
                                       const Nimbra500::ZQSet<int>& skip) const;
  virtual void EncodeAndAppendToString_V1(Nimbra500::SWCharString& text, std::uint32_t mask,
                                          const Nimbra500::ZQSet<int>& skip) const;

  static void EncodeInitializeString(Nimbra500::SAsciiString& text, UrlVersion version);
  static void EncodeAllocateString(Nimbra500::SAsciiString& text, std::size_t count);
  static void EncodeAllocateString(Nimbra500::SWCharString& text, std::size_t count);

  // `format` with each "%NAME%" that names a property of this bag replaced by its text.
  Nimbra500::SWCharString FormatPropString(Nimbra500::WideText format) const;

  // ---- Property sequences (idl/VEK.h).

  // Fill `seq` and return its length; `size` gets the sum of the cells' `getSize`. Nested bags go
  // as text of `version`, which is 2 in the short forms. One form leaves out the properties whose
  // `bit` equals `value`; the other takes those with `want` and without `refuse`, and none at all
  // if `refuse` is `ePropAll`.
  int Get(OBVarSeq<VEK_property>& seq, std::size_t& size, EnumPropOptions bit, bool value,
          UrlVersion version) const;
  int Get(OBVarSeq<VEK_property>& seq, std::size_t& size, EnumPropOptions want,
          EnumPropOptions refuse, UrlVersion version) const;
  int Get(OBVarSeq<VEK_property>& seq, EnumPropOptions bit = ePropAll, bool value = false) const;
  int Get(OBVarSeq<VEK_property>& seq, EnumPropOptions want, EnumPropOptions refuse) const;
  int GetNonReadOnlyProperties(OBVarSeq<VEK_property>& seq) const;

  // Adds or replaces one property.
  void Set(const VEK_property& property);

  // Empties the bag, then stores the records but for those whose `bit` equals `value`. A nested
  // bag's text that is refused leaves the bag as it was.
  void Set(const OBVarSeq<VEK_property>& seq, EnumPropOptions bit = ePropAll, bool value = false);

  // ---- Getters. `flags` gets the flag word without the kind.

  // These want a cell of exactly their kind, and touch neither output when they fail.
  int GetPropLong(PropKey key, std::int32_t& value, int* flags = nullptr) const;
  int GetPropInt64(PropKey key, std::int64_t& value, int* flags = nullptr) const;
  int GetPropShort(PropKey key, std::int16_t& value, int* flags = nullptr) const;
  int GetPropDouble(PropKey key, double& value, int* flags = nullptr) const;
  int GetPropBoolean(PropKey key, int& value, int* flags = nullptr) const;
  int GetPropDateTime(PropKey key, Nimbra500::SDateTime& value, int* flags = nullptr) const;

  // These convert. A date is local time as a string; as a VARIANT it is in `zone`, or else UTC.
  int GetPropString(PropKey key, Nimbra500::SWCharString& value, int* flags = nullptr) const;
  int GetPropAny(PropKey key, CORBA_Any& value, int* flags = nullptr) const;
  int GetPropVARIANT(PropKey key, VARIANT& value, int* flags = nullptr,
                     const Nimbra500::STimeZone* zone = nullptr) const;

  // The text of a nested bag, without decoding it.
  int GetPropURLString(int id, Nimbra500::SAsciiString& text, int* flags = nullptr) const;

  int GetPropWireProp(int id, TypeHolder::ConstPtr& cell, bool withDeleted = false) const;

  int isExistingPropName(PropKey key) const;
  int isStringProp(PropKey key) const;
  int isLongProp(PropKey key) const;
  int isBoolProp(PropKey key) const;
  int isDateTimeProp(PropKey key) const;
  int isBagProp(PropKey key) const;

  // ---- Setters. They refuse a read-only property, and never change a property's kind. `flags`
  // replaces all its flags, the dirty bit too; `ePropBag` ends up set on a nested bag and no other.

  int SetPropLong(PropKey key, std::int32_t value, int flags = 0);
  int SetPropInt64(PropKey key, std::int64_t value, int flags = 0);
  int SetPropShort(PropKey key, std::int16_t value, int flags = 0);
  int SetPropDouble(PropKey key, double value, int flags = 0);
  int SetPropBoolean(PropKey key, int value, int flags = 0);
  int SetPropDateTime(PropKey key, const Nimbra500::SDateTime& value, int flags = 0);

  // With `ePropBag` in `flags`, a text for a new property is that of a nested bag.
  int SetPropString(PropKey key, const Nimbra500::SWCharString& value, int flags = 0);
  int SetPropString(PropKey key, const char16_t* value, int flags = 0);
  int SetPropAny(PropKey key, const CORBA_Any& value, int flags = 0);
  int SetPropVARIANT(PropKey key, const VARIANT& value, int flags = 0,
                     const Nimbra500::STimeZone* zone = nullptr);

  // Sets a nested bag from its text.
  int SetPropURLString(int id, const Nimbra500::SAsciiString& text, int flags = 0);

  // Copies the value and the flags of `value`; not a nested-bag cell whose constructor refused what
  // it was made from.
  int SetPropWireProp(int id, const TypeHolder& value);

  // ---- Nested bags. The reference lasts until the property is replaced, removed or given new
  // text.

  // Throws `PropNotFound` or `WrongPropType`.
  const CWireObject& GetPropBag(PropKey key) const;

  // The bag to write to, made if absent. Ask again after copying this bag, or the copy will see the
  // writes. `flags` 0 keeps the property's flags. Throws `ReadOnlyProperty` or `WrongPropType`.
  CWireObject& SetPropBag(PropKey key, int flags = 0);

  // ---- Merging. Cells are shared, flags and all, and replace even read-only values. What is taken
  // may be this bag or lie inside it. A merge that has to enter a read-only nested bag throws
  // `ReadOnlyProperty`, and what it has done by then stays done.

  // Takes every property of `other`, but an empty text or a delete marker only fills a gap.
  int Append(const CWireObject& other);

  // Takes the properties that this bag lacks, and adds their ids to `added`.
  int AppendWithoutOverwrite(const CWireObject& other, Nimbra500::ZQSet<int>& added);

  // Both merge nested bags. With `ApplyDelta` a delete marker removes the target's property; it is
  // stored like any other if there is none. `skip` does not reach into nested bags.
  static void AppendWireObject(CWireObject& target, const CWireObject& source);
  static void ApplyDelta(CWireObject& target, const CWireObject& delta,
                         const Nimbra500::ZQSet<int>& skip = {});

  // Merges this bag into `target`, which may refuse properties. `refused` gains their ids, and
  // those of the nested bags in which something was refused.
  virtual void MergeObjectTo(CWireObject* target, const Nimbra500::ZQSet<int>& skip,
                             bool enactDeletes, bool mergeNestedBags, std::uint32_t mask,
                             Nimbra500::ZQSet<int>& refused, bool stopAtFirstRefusal) const;

  // Asked of a merge's target, with the merge's `mask`. This class refuses nothing.
  virtual bool PropertyMergeShouldFail(int id, const TypeHolder::ConstPtr& cell,
                                       std::uint32_t mask) const;

  // Take one property; 0 if `source` lacks it. `CopyProp` stores a delete marker, and can ask for a
  // cell that `source` has removed but kept. `UpdateProp` removes the property for a marker.
  int CopyProp(int id, const Nimbra500::CSmartRefCountPtr<const CWireObject>& source,
               bool bRestoreDeletes = false);
  int UpdateProp(int id, const CWireObject& source);

  // ---- Deltas: bags of just the changed properties, with markers for the removed ones.

  // Gives each property that `delta` names, at any depth, the value that it now has in `source`, or
  // flags it deleted. Throws as a merge does.
  static void UpdateDelta(const CWireObject& source, CWireObject& delta);

  // Removes what `delta2` names, whatever its value, and the nested bags that this leaves empty.
  // Throws as a merge does.
  static void DeltaSubtract(CWireObject& delta, const CWireObject& delta2);

  // Properties that were added, removed or given another value; `changed` gains their ids. Flags do
  // not count, except inside a nested bag, which is compared by its text.
  virtual void GetPropertiesChangedSince(const CWireObject& before,
                                         Nimbra500::ZQSet<int>& changed) const;
  virtual bool IsPropertiesChangedSince(const CWireObject& before) const;
  virtual bool IsPropertyDifferentFromBefore(const CWireObject& before, int id) const;

  // ---- Diagnostics.

  // Lists the tree, a line for each property, behind `indent` tabs. Values that are flagged
  // encrypted are shown like any other. `truncate` cuts values at 1024 characters.
  void Dump(std::ostream& out, int indent = 0, bool truncate = false) const;

  // To standard output.
  void Dump(bool truncate = false) const;

 protected:
  // `CopyProp` and `UpdateProp` in one. At most one of the two flags may be set.
  int MergeWireProp(int id, const Nimbra500::CSmartRefCountPtr<const CWireObject>& source,
                    bool bEnactDeletes, bool bRestoreDeletes);

  // Makes an existing nested-bag property hold `bag` itself, and clears its delete flag.
  int UpdateExistingPropertyBag(int id, const Nimbra500::CSmartRefCountPtr<CWireObject>& bag);

  // For bags that keep removed cells. This class keeps none.
  virtual int GetPropDeleted(int id, TypeHolder::ConstPtr& cell) const;

  // Shares a cell that was obtained for reading.
  template <std::same_as<const TypeHolder> ConstCell>
  void SetPropW(int id, const Nimbra500::CSmartRefCountPtr<ConstCell>& cell) {
    SetPropW(id, TypeHolder::Ptr(const_cast<TypeHolder*>(cell.Share())));
  }

  // Whether only this bag and `cell` itself hold the cell.
  bool IsPropWritable(const TypeHolder::Ptr& cell) const { return cell->GetRefCount() == 2; }

  // Puts a clone in the place of a shared cell, in `cell` and in the bag. If no clone can be made,
  // or the bag refuses it, `cell` becomes null and the bag keeps the old one.
  void MakePropWritable(int id, TypeHolder::Ptr& cell);

  // `message` behind the property's name and, unless it is 0, `kind`.
  Nimbra500::SWCharString BuildAssertMSG(int id, Nimbra500::SWCharString message,
                                         short kind = 0) const;

  // The whole V2 or V3 text.
  void EncodeAndAppendToString(Nimbra500::SAsciiString& text,
                               const Nimbra500::ZQSet<int>& skip) const;

  bool Decode_V1(const Nimbra500::SAsciiString& text);

  // The number that `text` begins with, or 0.
  static int strToLongW(const Nimbra500::SWCharString& text);
  static void strToUlW(const Nimbra500::SWCharString& text, unsigned int& value);

  const PropertyMap& Properties() const { return m_properties; }

 private:
  friend class NestingCheck;
  friend class WireObjectHolder;
  class PropertyWrite;

  // Whether this is a nested bag that its users write to directly, not through its cell.
  virtual bool IsView() const { return false; }

  template <class Filter>
  void CopyFrom(const CWireObject& other, Filter takes);

  // Without a set it stops at the first change, and tells whether there is one.
  virtual bool GetPropertiesChangedSince(const CWireObject& before,
                                         Nimbra500::ZQSet<int>* changed) const;

  bool DecodeRecords(const Nimbra500::SAsciiString& text, UrlVersion textVersion);
  // V1 text, which a nested bag's cell may hold in short.
  bool DecodeV1Records(const Nimbra500::SAsciiString& text, bool isShort);
  static TypeHolder::Ptr MakeShortBagCell(const Nimbra500::SAsciiString& text, UrlVersion version);
  // A nested-bag cell of this bag's version with `text`, if its reader reads it whole at the level
  // of a property of this bag; else null, after the reader's reports.
  TypeHolder::Ptr MakeCheckedBagCell(const Nimbra500::SAsciiString& text) const;
  // The cell of a property record, which is null if none could be made.
  TypeHolder::Ptr MakeCellOf(const VEK_property& property) const;
  void Store(const VEK_property& property, const TypeHolder::Ptr& cell);

  // V1 text that lies inside `escapes` V1 records around it, and is escaped that many times over.
  void AppendV1Text(Nimbra500::SWCharString& text, std::uint32_t mask,
                    const Nimbra500::ZQSet<int>& skip, int escapes) const;

  // Stores the cell unless that would nest bags too deep, which is reported as a refusal of
  // `operation`.
  bool StoreNested(int id, const TypeHolder::Ptr& cell, const char* operation);

  // Whether the merge of this bag into `target`, which lies at `level`, keeps the nesting within
  // its limit.
  bool FitsMergeInto(const CWireObject& target, int level, const Nimbra500::ZQSet<int>& skip,
                     bool enactDeletes, bool mergeNestedBags, std::uint32_t mask,
                     bool stopAtFirstRefusal, NestingCheck& check) const;
  void MergeInto(CWireObject* target, const Nimbra500::ZQSet<int>& skip, bool enactDeletes,
                 bool mergeNestedBags, std::uint32_t mask, Nimbra500::ZQSet<int>& refused,
                 bool stopAtFirstRefusal) const;

  PropertyMap m_properties;
  UrlVersion m_urlVersion;
  Nimbra500::SSimpleBuffer m_encryptionKey;
  // The level of this bag while it is written, which the cell that holds it tells it when it hands
  // it out for writing (see NestingCheck); a bag that no cell holds lies at 0.
  int m_level = 0;
};

// Clears one flag bit of a nested bag, which is made if absent. False if the property is read-only
// or no bag. `bit` 0 clears nothing.
VEK_API bool UnsetPropBitBag(CWireObject& bag, int id, short bit);

// Prints a property's flags as words in parentheses, behind a blank: " (dirty hidden)".
struct PrintPair {
  std::uint32_t flags;
  std::uint32_t kind;
};
VEK_API std::ostream& operator<<(std::ostream& out, PrintPair pair);

}  // namespace Veklibhelper500
