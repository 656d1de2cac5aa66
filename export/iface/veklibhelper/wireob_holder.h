#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/base/export.h"
#include "platform/base/interlocked.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"
#include "veklibhelper/typeholder.h"
#include "veklibhelper/wireob.h"

namespace Veklibhelper500 {

// The cell of a nested bag. It keeps the text that it was given, and writes it out unchanged, until
// somebody asks for the bag; that decodes it, once. Threads that share the cell may all read and
// copy it, `value` included. Changing it, or its bag, is for its sole holder.
class VEK_API WireObjectHolder : public TypeHolder {
 public:
  using BagPtr = Nimbra500::CSmartRefCountPtr<CWireObject>;

  // A constructor that refuses its bag or text, as `setValue` does, leaves a cell that no bag
  // takes: `SetPropW` and `SetPropWireProp` refuse it, and so does a copy.
  WireObjectHolder();
  explicit WireObjectHolder(const CWireObject& bag);
  explicit WireObjectHolder(const Nimbra500::SAsciiString& text);
  explicit WireObjectHolder(const TypeHolder& other);
  WireObjectHolder(const WireObjectHolder& other);

  // The bag is copied, and takes this holder's version.
  TypeHolder& operator=(const TypeHolder& other) override;
  WireObjectHolder& operator=(const WireObjectHolder& other);

  // The bag, with what could be read of the text. Null only if memory ran out; the text is kept.
  const BagPtr& value();
  Nimbra500::CSmartRefCountPtr<const CWireObject> value() const;

  // Text of another version than this holder's is decoded at once. Text that the reader would not
  // read whole where this cell lies, every nested level included, is refused with the reader's
  // own reports, and the cell stays as it was.
  virtual void setValue(const Nimbra500::SAsciiString& text);

  // Holds a copy of `bag`, or the very bag. A bag that would nest too deep where this cell lies,
  // or that holds this cell, is refused with an assertion, and the cell stays as it was.
  void setValue(const CWireObject& bag);
  void setValueShared(const BagPtr& bag);

  // The bag if it is a view (see propwireob.h), else null. A view changes without its cell being
  // asked, so bags never share such a cell.
  BagPtr GetView() const;

  // True until the text is decoded.
  bool isString() const;

  virtual UrlVersion getVersion() const;

  // All of these give the bag's text; the any gets that of `version`.
  void ToString(Nimbra500::SAsciiString& out) const;
  bool ToString(Nimbra500::SWCharString& out) const override;
  bool ToAny(CORBA_Any& out, UrlVersion version) const override;
  bool ToVariant(VARIANT& out) const override;

  // Only a VT_BSTR is accepted, and only with text that `setValue` accepts.
  bool FromAny(const CORBA_Any& any) override;
  bool FromVariant(const VARIANT& variant) override;
  bool FromString(const Nimbra500::SWCharString& text) override;

  // Compares the texts, so inner flags and the order of undecoded records count.
  int compare(const TypeHolder* p) const override;

  std::size_t getSize() const override;
  bool TestEncryptedFlag() const override;
  void ClearFlags(std::uint32_t flagMask) override;

  // `mask` and `orFlags` apply to this cell's flags, not to those inside the braces.
  using TypeHolder::EncodeAndAppendToString;
  void EncodeAndAppendToString(Nimbra500::SAsciiString& out, int id, std::uint32_t mask,
                               std::uint32_t orFlags) const override;
  void AppendRecord(Nimbra500::SAsciiString& out, int id, std::uint32_t mask, std::uint32_t orFlags,
                    UrlVersion version) const override;

 protected:
  ~WireObjectHolder() override;

  virtual void EncodePropIdWireObHolder(Nimbra500::SAsciiString& out, int id) const;

  // What the constructors of the variants fill themselves with.
  void FillFrom(const Nimbra500::SAsciiString& text);
  void FillFrom(const TypeHolder& other);

 private:
  friend class NestingCheck;

  // At most one of `bag` and `text` is in use.
  struct Content {
    BagPtr bag;
    Nimbra500::SAsciiString text;
    bool isShort = false;  // V1 text in short, which only this library reads
    // How many levels the text opens below its bag, once that is known; see `HeightIfWhole`.
    int height = -1;
    // How many levels its reader may open below the bag, wherever the cell lies: the text reads
    // as the same bag in every bag that shares the cell. So `height` is at most this.
    int room = 0;
    // The version of the holder that the text came from, if another: the text is read as that
    // holder reads it, and the bag then copied, so that a copy holds what its source holds.
    UrlVersion readAs = eUrlVersionNone;
  };

  friend class CWireObject;

  // As `setValue` with the V1 text that `text` stands for in short, as the V1 reader makes it.
  void SetShortV1Text(const Nimbra500::SAsciiString& text);
  // The operations behind the setters and the constructors, which say whether they took what
  // they were given.
  bool AcceptText(const Nimbra500::SAsciiString& text);
  void Keep(Content content);
  bool Assign(const TypeHolder& other);
  bool Share(const BagPtr& bag);
  static Nimbra500::SAsciiString PlainText(const Content& content);
  // How many levels text may open below this holder's bag where it lies.
  int RoomWhereItLies() const;

  // How many levels `content`, read as this holder would read it, opens below its bag; nothing if
  // the reader refuses it, or any level within it, unless told to go on, or if memory runs out.
  // Reads it all, level by level, and keeps none of it.
  std::optional<int> HeightIfWhole(const Content& content, bool stopAtRefusal = true) const;
  // The height of `content`, this holder's text, which it then keeps while it holds that text.
  int LearnHeight(const Content& content) const;

  Content Snapshot() const;
  // The bag if it is decoded, else null.
  BagPtr BagIfDecoded() const;
  BagPtr Decode() const;
  void DecodeSoon() const;
  static void DecodeAll(std::deque<Nimbra500::CSmartRefCountPtr<const WireObjectHolder>>& holders);
  void AppendBracedText(Nimbra500::SAsciiString& out) const;

  Nimbra500::SSpinLock m_spinLock;
  mutable Content m_content;
  // Whether a constructor refused what it was given: no bag takes such a cell.
  bool m_isRefused = false;
  // The level of the bag that holds this cell for writing, which tells it so (see NestingCheck);
  // only what writes to the cell reads it. Its bag lies one below.
  int m_level;
};

// The nested bag of a version-2 bag.
class VEK_API WireObjectHolderV2 : public WireObjectHolder {
 public:
  WireObjectHolderV2() = default;
  explicit WireObjectHolderV2(const Nimbra500::SAsciiString& text);
  explicit WireObjectHolderV2(const TypeHolder& other);
  WireObjectHolderV2(const WireObjectHolderV2& other);
  WireObjectHolderV2& operator=(const WireObjectHolderV2&) = default;
  using WireObjectHolder::operator=;

  UrlVersion getVersion() const override;

 protected:
  ~WireObjectHolderV2() override = default;

  void EncodePropIdWireObHolder(Nimbra500::SAsciiString& out, int id) const override;
};

// The nested bag of a version-1 bag. Its V1 record names the kind of a wide string.
class VEK_API WireObjectHolderV1 : public WireObjectHolder {
 public:
  WireObjectHolderV1() = default;
  explicit WireObjectHolderV1(const Nimbra500::SAsciiString& text);
  explicit WireObjectHolderV1(const TypeHolder& other);
  WireObjectHolderV1(const WireObjectHolderV1& other);
  WireObjectHolderV1& operator=(const WireObjectHolderV1&) = default;
  using WireObjectHolder::operator=;

  UrlVersion getVersion() const override;

  using TypeHolder::AppendStringFlagKind;
  void AppendStringFlagKind(Nimbra500::SWCharString& out, std::uint32_t mask) const override;

 protected:
  ~WireObjectHolderV1() override = default;
};

}  // namespace Veklibhelper500
