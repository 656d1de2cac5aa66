#include <algorithm>
#include <deque>
#include <mutex>
#include <new>

#include "platform/base/trace.h"
#include "veklibhelper/bag/encrypted_scan.h"
#include "veklibhelper/bag/nested_v1_text.h"
#include "veklibhelper/bag/nesting.h"
#include "veklibhelper/bag/text_format.h"
#include "veklibhelper/values/record_codec.h"
#include "veklibhelper/values/value_conversions.h"
#include "veklibhelper/wireob_holder.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "typeholder";

char FirstCharacterOf(TypeHolder::UrlVersion version) {
  if (version == TypeHolder::eUrlVersion1) return kV1Prefix.front();
  return version == TypeHolder::eUrlVersion2 ? '2' : '3';
}

// Only text that was put together by hand has such a byte. Widening would garble UTF-8, and a null
// would end the text on the wire, so that text is decoded and written anew.
bool NeedsEscape(char c) { return c == 0 || static_cast<unsigned char>(c) > 0x7F; }

// Whether `text`, of a bag at `level`, can stand between braces as it is. Unmatched braces would
// end the record early and put the rest into the parent; too many would make the parent unreadable.
bool CanEmbed(NarrowText text, int level) {
  if (std::ranges::any_of(text, [](char c) { return c == '$' || NeedsEscape(c); })) return false;
  const std::optional<int> depth = BraceDepth(text);
  return depth && level + *depth <= kMaxNesting;
}

bool ReportTooDeep() {
  return VEK_ASSERT(false, "WireObjectHolder::setValue() - %1!", kTooDeepMessage);
}

// The scan for the encrypted flag cannot read the decimal flags of V1 text.
bool HasV1Text(const SAsciiString& text) { return text.starts_with('w') || text.contains("{w"); }

// The holders that wait, on this thread, for the text around them to be read before they decode
// their own. Null while no holder decodes.
constinit thread_local std::deque<CSmartRefCountPtr<const WireObjectHolder>>* t_waiting = nullptr;

}  // namespace

// A cell that a reader makes lies in the bag that it fills.
WireObjectHolder::WireObjectHolder() : TypeHolder(tcPropBag), m_level(NestingScope::Depth()) {
  setPropBit(CWireObject::ePropBag);
}

WireObjectHolder::WireObjectHolder(const CWireObject& bag) : WireObjectHolder() { setValue(bag); }

WireObjectHolder::WireObjectHolder(const SAsciiString& text) : WireObjectHolder() {
  WireObjectHolder::setValue(text);
}

WireObjectHolder::WireObjectHolder(const TypeHolder& other)
    : TypeHolder(tcPropBag), m_level(NestingScope::Depth()) {
  WireObjectHolder::operator=(other);
}

WireObjectHolder::WireObjectHolder(const WireObjectHolder& other)
    : WireObjectHolder(static_cast<const TypeHolder&>(other)) {}

WireObjectHolder::~WireObjectHolder() = default;

TypeHolder& WireObjectHolder::operator=(const TypeHolder& other) {
  const auto* source = dynamic_cast<const WireObjectHolder*>(&other);
  if (!source || source == this) return *this;

  // The source may lie inside this holder's bag, so all of it is read before that bag goes.
  Content content = source->Snapshot();
  // Text fits where its holder lies; to be counted deeper, it must be read.
  if (!content.bag && LevelRaise::LevelOf(*this) > LevelRaise::LevelOf(*source)) {
    content = {source->Decode(), {}};
  }
  if (content.bag) content.bag = MakeRef<CWireObject>(*content.bag, getVersion());
  const bool isForeignText = !content.text.empty() && source->getVersion() != getVersion();
  if (LevelRaise raise; content.bag) {
    if (!raise.Give(*this, *content.bag)) {
      ReportTooDeep();
      return *this;
    }
    raise.Keep();
  }
  setFlag(source->getFlag());

  m_content = std::move(content);
  if (isForeignText) DecodeSoon();
  return *this;
}

WireObjectHolder& WireObjectHolder::operator=(const WireObjectHolder& other) {
  *this = static_cast<const TypeHolder&>(other);
  return *this;
}

TypeHolder::UrlVersion WireObjectHolder::getVersion() const { return eUrlVersion3; }

// Readers work on a copy, so the lock is never held while they write or copy a whole tree.
WireObjectHolder::Content WireObjectHolder::Snapshot() const {
  const std::lock_guard lock(m_spinLock);
  return m_content;
}

WireObjectHolder::BagPtr WireObjectHolder::Decode() const {
  const std::lock_guard lock(m_spinLock);
  if (m_content.bag) return m_content.bag;
  try {
    const int level = LevelRaise::LevelOf(*this) + 1;
    const auto bag = MakeRef<CWireObject>(getVersion());
    bag->m_level.store(level, std::memory_order_relaxed);
    // Whichever reader fills the bag counts its levels, and those of the cells it makes, from here.
    const NestingScope scope(level);
    const bool isWhole =
        m_content.isShort ? bag->DecodeV1Records(m_content.text, true) : bag->Set(m_content.text);
    if (!isWhole) ReadRefusals::Count();
    m_content.bag = bag;
    m_content.text.clear();
    m_content.isShort = false;
  } catch (const std::bad_alloc&) {
    // The text stays for another try.
  }
  return m_content.bag;
}

const WireObjectHolder::BagPtr& WireObjectHolder::value() {
  Decode();
  return m_content.bag;
}

// Text that must be decoded at once is decoded after the text that it came in: decoding it
// straight away would keep every level's text at the same time, in a chain of such bags. The first
// of them decodes those that its text holds, and theirs, before it returns.
void WireObjectHolder::DecodeSoon() const {
  if (t_waiting) {
    t_waiting->push_back(Retain(this));
    return;
  }
  struct Queue {
    std::deque<CSmartRefCountPtr<const WireObjectHolder>> holders;
    Queue() { t_waiting = &holders; }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;
    ~Queue() { t_waiting = nullptr; }
  } queue;
  Decode();
  for (; !queue.holders.empty(); queue.holders.pop_front()) queue.holders.front()->Decode();
}

CSmartRefCountPtr<const CWireObject> WireObjectHolder::value() const { return Decode(); }

WireObjectHolder::BagPtr WireObjectHolder::GetView() const {
  const std::lock_guard lock(m_spinLock);
  return m_content.bag && m_content.bag->IsView() ? m_content.bag : nullptr;
}

bool WireObjectHolder::isString() const {
  const std::lock_guard lock(m_spinLock);
  return !m_content.bag;
}

void WireObjectHolder::setValue(const SAsciiString& text) { SetText(text, false); }

void WireObjectHolder::SetShortV1Text(const SAsciiString& text) { SetText(text, true); }

void WireObjectHolder::SetText(const SAsciiString& text, bool isShort) {
  m_content = {nullptr, text, isShort};
  if (m_content.text.size() > 1 && m_content.text[0] != FirstCharacterOf(getVersion())) {
    DecodeSoon();
  }
}

SAsciiString WireObjectHolder::PlainText(const Content& content) {
  return content.isShort ? ExpandNestedV1Text(content.text) : content.text;
}

void WireObjectHolder::setValue(const CWireObject& bag) {
  setValueShared(MakeRef<CWireObject>(bag, getVersion()));
}

void WireObjectHolder::setValueShared(const BagPtr& bag) {
  if (LevelRaise raise; bag) {
    if (!raise.Give(*this, *bag)) {
      ReportTooDeep();
      return;
    }
    raise.Keep();
  }
  m_content = {bag, {}};
  VEK_ASSERT(m_content.bag, ReportedAs("m_value != NULL"));
}

void WireObjectHolder::ToString(SAsciiString& out) const {
  const Content content = Snapshot();
  out = content.bag ? content.bag->MakeURLA(0, 0) : PlainText(content);
}

bool WireObjectHolder::ToString(SWCharString& out) const {
  SAsciiString text;
  ToString(text);
  if (std::ranges::any_of(text, NeedsEscape) && Decode()) ToString(text);
  out = WidenBagText(text);
  return true;
}

bool WireObjectHolder::ToAny(CORBA_Any& out, UrlVersion version) const {
  const ConstPtr source =
      version == getVersion() ? Retain<const TypeHolder>(this) : CreateTypeHolder(*this, version);
  SWCharString text;
  if (!source || !source->ToString(text)) return false;
  out <<= text.c_str();
  return true;
}

bool WireObjectHolder::ToVariant(VARIANT& out) const {
  SWCharString text;
  ToString(text);
  StoreBstr(out, text);
  return true;
}

bool WireObjectHolder::FromAny(const CORBA_Any&) { return false; }
bool WireObjectHolder::FromString(const SWCharString&) { return false; }

bool WireObjectHolder::FromVariant(const VARIANT& variant) {
  if (variant.vt != VT_BSTR) return false;
  setValue(BagTextInUtf8(BstrView(variant.bstrVal)));
  return true;
}

int WireObjectHolder::compare(const TypeHolder* p) const {
  if (!VEK_ASSERT(p)) return -1;
  VEK_ASSERT(p->isPropBitSet(CWireObject::ePropBag) && tcPropBag == p->getKind());
  const auto* other = dynamic_cast<const WireObjectHolder*>(p);
  if (!other) return TypeHolder::compare(p);

  SAsciiString ownText, otherText;
  ToString(ownText);
  other->ToString(otherText);
  return ownText < otherText ? -1 : ownText != otherText;
}

std::size_t WireObjectHolder::getSize() const {
  constexpr std::size_t kCellSize = 52;
  const Content content = Snapshot();
  if (content.bag) return kCellSize + content.bag->GetTotalSize();
  return kCellSize + (content.text.empty() ? 0 : GetStringAllocSize(content.text));
}

bool WireObjectHolder::TestEncryptedFlag() const {
  if (TypeHolder::TestEncryptedFlag()) return true;
  Content content = Snapshot();
  if (HasV1Text(content.text)) content.bag = Decode();
  if (content.bag) return content.bag->TestEncryptedFlag();
  return ScanTextForEncryptedFlag(content.text.data(), content.text.size());
}

void WireObjectHolder::ClearFlags(std::uint32_t flagMask) {
  TypeHolder::ClearFlags(flagMask);
  if (const BagPtr bag = Decode()) bag->ClearFlags(flagMask);
}

void WireObjectHolder::EncodePropIdWireObHolder(SAsciiString& out, int id) const {
  EncodePropertyId(out, id, true);
}

void WireObjectHolder::EncodeAndAppendToString(SAsciiString& out, int id, std::uint32_t mask,
                                               std::uint32_t orFlags) const {
  EncodePropIdWireObHolder(out, id);
  AppendBracedText(out);
  FlagsToBase64(out, mask, orFlags);
}

void WireObjectHolder::AppendRecord(SAsciiString& out, int id, std::uint32_t mask,
                                    std::uint32_t orFlags, UrlVersion version) const {
  if (version == eUrlVersion2) {
    EncodePropertyId_V2(out, id);
  } else {
    EncodePropertyId(out, id, true);
  }
  AppendBracedText(out);
  FlagsToBase64(out, mask, orFlags);
}

void WireObjectHolder::AppendBracedText(SAsciiString& out) const {
  Content content = Snapshot();
  if (!CanEmbed(content.text, LevelRaise::LevelOf(*this) + 1)) {
    content.bag = Decode();
    if (!content.bag) throw std::bad_alloc();
  }

  out << '{';
  if (content.bag) {
    content.bag->EncodeAndAppendToString(out, {});
  } else {
    out << PlainText(content);
  }
  out << '}';
}

// The variants fill themselves in their own constructors, where `getVersion` is theirs.

WireObjectHolderV2::WireObjectHolderV2(const SAsciiString& text) { setValue(text); }
WireObjectHolderV2::WireObjectHolderV2(const TypeHolder& other) { *this = other; }
WireObjectHolderV2::WireObjectHolderV2(const WireObjectHolderV2& other)
    : WireObjectHolderV2(static_cast<const TypeHolder&>(other)) {}

TypeHolder::UrlVersion WireObjectHolderV2::getVersion() const { return eUrlVersion2; }

void WireObjectHolderV2::EncodePropIdWireObHolder(SAsciiString& out, int id) const {
  EncodePropertyId_V2(out, id);
}

WireObjectHolderV1::WireObjectHolderV1(const SAsciiString& text) { setValue(text); }
WireObjectHolderV1::WireObjectHolderV1(const TypeHolder& other) { *this = other; }
WireObjectHolderV1::WireObjectHolderV1(const WireObjectHolderV1& other)
    : WireObjectHolderV1(static_cast<const TypeHolder&>(other)) {}

TypeHolder::UrlVersion WireObjectHolderV1::getVersion() const { return eUrlVersion1; }

void WireObjectHolderV1::AppendStringFlagKind(SWCharString& out, std::uint32_t mask) const {
  AppendV1Suffix(out, getFlag() & mask, CORBA_tk_wstring);
}

}  // namespace Veklibhelper500
