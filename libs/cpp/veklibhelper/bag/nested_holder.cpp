#include <algorithm>
#include <deque>
#include <mutex>
#include <new>
#include <optional>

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

// Whether `text`, which may open `room` levels below its bag, can stand between braces as it is.
// Unmatched braces would end the record early and put the rest into the parent; too many would make
// the parent unreadable.
bool CanEmbed(NarrowText text, int room) {
  if (std::ranges::any_of(text, [](char c) { return c == '$' || NeedsEscape(c); })) return false;
  const std::optional<int> depth = BraceDepth(text);
  return depth && *depth <= room;
}

bool ReportTooDeep() {
  return VEK_ASSERT(false, "WireObjectHolder::setValue() - %1!", kTooDeepMessage);
}

// The scan for the encrypted flag cannot read the decimal flags of V1 text.
bool HasV1Text(const SAsciiString& text) { return text.starts_with('w') || text.contains("{w"); }

using Waiting = std::deque<CSmartRefCountPtr<const WireObjectHolder>>;

// The holders that wait, on this thread, for the text around them to be read before they decode
// their own. Null while no holder decodes.
constinit thread_local Waiting* t_waiting = nullptr;

// Makes the holders of this thread wait in `holders` while it lives.
struct WaitingRoom {
  WaitingRoom() : outer(std::exchange(t_waiting, &holders)) {}
  WaitingRoom(const WaitingRoom&) = delete;
  WaitingRoom& operator=(const WaitingRoom&) = delete;
  ~WaitingRoom() { t_waiting = outer; }

  Waiting holders;
  Waiting* outer;
};

}  // namespace

// A cell that a reader makes lies in the bag that it fills.
WireObjectHolder::WireObjectHolder() : TypeHolder(tcPropBag), m_level(NestingScope::Depth()) {
  setPropBit(CWireObject::ePropBag);
}

WireObjectHolder::WireObjectHolder(const CWireObject& bag) : WireObjectHolder() {
  m_isRefused = !Share(MakeRef<CWireObject>(bag, getVersion()));
}

WireObjectHolder::WireObjectHolder(const SAsciiString& text) : WireObjectHolder() {
  FillFrom(text);
}

WireObjectHolder::WireObjectHolder(const TypeHolder& other)
    : TypeHolder(tcPropBag), m_level(NestingScope::Depth()) {
  FillFrom(other);
}

void WireObjectHolder::FillFrom(const SAsciiString& text) { m_isRefused = !AcceptText(text); }

void WireObjectHolder::FillFrom(const TypeHolder& other) { m_isRefused = !Assign(other); }

WireObjectHolder::WireObjectHolder(const WireObjectHolder& other)
    : WireObjectHolder(static_cast<const TypeHolder&>(other)) {}

WireObjectHolder::~WireObjectHolder() = default;

TypeHolder& WireObjectHolder::operator=(const TypeHolder& other) {
  Assign(other);
  return *this;
}

bool WireObjectHolder::Assign(const TypeHolder& other) {
  const auto* source = dynamic_cast<const WireObjectHolder*>(&other);
  if (!source || source == this) return true;
  if (source->m_isRefused) {
    return VEK_ASSERT(false, "WireObjectHolder::operator=() - %1!", kRefusedMessage);
  }

  // The source may lie inside this holder's bag, so all of it is read before that bag goes.
  Content content = source->Snapshot();
  if (content.bag) content.bag = MakeRef<CWireObject>(*content.bag, getVersion());
  // Text is read as the source would read it, so that the copy holds the bag that it holds.
  const UrlVersion readAs = content.readAs ? content.readAs : source->getVersion();
  const bool isForeignText = !content.text.empty() && readAs != getVersion();
  content.readAs = isForeignText ? readAs : eUrlVersionNone;
  if (NestingCheck check; !check.Content(*this, *source, content)) return ReportTooDeep();
  if (content.bag) content.bag->m_level = m_level + 1;
  setFlag(source->getFlag());

  m_content = std::move(content);
  m_isRefused = false;
  if (isForeignText) DecodeSoon();
  return true;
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

WireObjectHolder::BagPtr WireObjectHolder::BagIfDecoded() const {
  const std::lock_guard lock(m_spinLock);
  return m_content.bag;
}

WireObjectHolder::BagPtr WireObjectHolder::Decode() const {
  const std::lock_guard lock(m_spinLock);
  if (m_content.bag) return m_content.bag;
  try {
    // The level from which its reader may open as many levels as the text may, wherever it lies.
    const int level = kMaxNesting - m_content.room;
    const UrlVersion readAs = m_content.readAs ? m_content.readAs : getVersion();
    auto bag = MakeRef<CWireObject>(readAs);
    bag->m_level = level;
    // Whichever reader fills the bag counts its levels, and those of the cells it makes, from here.
    const NestingScope scope(level);
    // No text is an empty bag.
    const bool isWhole =
        m_content.text.empty() ||
        (m_content.isShort ? bag->DecodeV1Records(m_content.text, true) : bag->Set(m_content.text));
    if (!isWhole) ReadRefusals::Count();
    if (readAs == getVersion()) {
      m_content = {bag, {}};
    } else {
      // The copies of its cells that are read at once wait for this level to be done.
      std::optional<WaitingRoom> room;
      if (!t_waiting) room.emplace();
      const auto own = MakeRef<CWireObject>(getVersion());
      own->m_level = level;
      *own = *bag;
      bag = nullptr;
      m_content = {own, {}};
      if (room) DecodeAll(room->holders);
    }
  } catch (const std::bad_alloc&) {
    // The text stays for another try.
  }
  return m_content.bag;
}

// Only the bag's writer asks for it so, through the bag that holds this cell. A view, which its
// users write to as well, mostly lies where it did.
const WireObjectHolder::BagPtr& WireObjectHolder::value() {
  Decode();
  CWireObject* const bag = m_content.bag.Get();
  if (bag && bag->m_level != m_level + 1) bag->m_level = m_level + 1;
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
  WaitingRoom room;
  Decode();
  DecodeAll(room.holders);
}

void WireObjectHolder::DecodeAll(Waiting& holders) {
  for (; !holders.empty(); holders.pop_front()) holders.front()->Decode();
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

void WireObjectHolder::setValue(const SAsciiString& text) { AcceptText(text); }

void WireObjectHolder::SetShortV1Text(const SAsciiString& text) {
  Keep({nullptr, text, true, -1, RoomWhereItLies()});
}

int WireObjectHolder::RoomWhereItLies() const { return std::max(0, kMaxNesting - m_level - 1); }

bool WireObjectHolder::AcceptText(const SAsciiString& text) {
  Content content{nullptr, text};
  // One character holds no records. The readers' own cells read their text as they do, once used,
  // as deep as they may where they are made.
  if (text.size() > 1) {
    content.room = RoomWhereItLies();
    if (!NestingScope::IsReading()) {
      const std::optional<int> height = HeightIfWhole(content);
      if (!height) return false;
      content.height = content.room = *height;
    }
  }
  Keep(std::move(content));
  return true;
}

void WireObjectHolder::Keep(Content content) {
  const bool isForeign =
      content.text.size() > 1 && content.text[0] != FirstCharacterOf(getVersion());
  m_content = std::move(content);
  m_isRefused = false;
  if (isForeign) DecodeSoon();
}

std::optional<int> WireObjectHolder::HeightIfWhole(const Content& content,
                                                   bool stopAtRefusal) const {
  TypeHolder::Ptr first = CreateTypeHolder(SAsciiString(), getVersion());
  if (!first) return std::nullopt;
  auto& scratch = static_cast<WireObjectHolder&>(*first);
  scratch.m_content = content;

  // The holders that a reader would decode at once wait here, since the walk below reads every
  // level, each once, and lets it go as soon as it has found the holders in it.
  WaitingRoom deferred;

  const ReadRefusals refusals;
  std::deque<std::pair<CSmartRefCountPtr<const WireObjectHolder>, int>> pending;
  pending.emplace_back(Retain(&scratch), 0);
  first = nullptr;
  int height = 0;
  while (!pending.empty() && !(stopAtRefusal && refusals.Any())) {
    const auto [holder, below] = std::move(pending.front());
    pending.pop_front();
    {
      const std::lock_guard lock(holder->m_spinLock);
      const Content& held = holder->m_content;
      height = std::max(height, below + (held.isShort ? 0 : BagTextDepth(held.text).value_or(0)));
    }
    const BagPtr bag = holder->Decode();
    deferred.holders.clear();
    if (!bag) return std::nullopt;
    for (const auto& entry : bag->m_properties) {
      if (entry.cell->getKind() != tcPropBag) continue;
      const auto* nested = dynamic_cast<const WireObjectHolder*>(entry.cell.Get());
      if (nested) pending.emplace_back(Retain(nested), below + 1);
    }
  }
  if (stopAtRefusal && refusals.Any()) return std::nullopt;
  return height;
}

// The height of what its reader reads, also of text that it does not read whole.
int WireObjectHolder::LearnHeight(const Content& content) const {
  const int height = HeightIfWhole(content, /*stopAtRefusal=*/false).value_or(content.room);
  const std::lock_guard lock(m_spinLock);
  // Decoded meanwhile, its bag answers for itself.
  if (!m_content.bag && m_content.height < 0 && m_content.text == content.text) {
    m_content.height = height;
  }
  return height;
}

SAsciiString WireObjectHolder::PlainText(const Content& content) {
  return content.isShort ? ExpandNestedV1Text(content.text) : content.text;
}

void WireObjectHolder::setValue(const CWireObject& bag) {
  setValueShared(MakeRef<CWireObject>(bag, getVersion()));
}

void WireObjectHolder::setValueShared(const BagPtr& bag) { Share(bag); }

bool WireObjectHolder::Share(const BagPtr& bag) {
  if (bag) {
    if (NestingCheck check; !check.Give(*this, *bag)) return ReportTooDeep();
    // A view, which its users write to as well, is given to the clone of its cell where it lay.
    if (bag->m_level != m_level + 1) bag->m_level = m_level + 1;
  }
  m_content = {bag, {}};
  m_isRefused = false;
  VEK_ASSERT(m_content.bag, ReportedAs("m_value != NULL"));
  return true;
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
  const auto text = BagTextFromWide(BstrView(variant.bstrVal), "WireObjectHolder::FromVariant()");
  return text && AcceptText(*text);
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
  if (!CanEmbed(content.text, content.room)) {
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

WireObjectHolderV2::WireObjectHolderV2(const SAsciiString& text) { FillFrom(text); }
WireObjectHolderV2::WireObjectHolderV2(const TypeHolder& other) { FillFrom(other); }
WireObjectHolderV2::WireObjectHolderV2(const WireObjectHolderV2& other)
    : WireObjectHolderV2(static_cast<const TypeHolder&>(other)) {}

TypeHolder::UrlVersion WireObjectHolderV2::getVersion() const { return eUrlVersion2; }

void WireObjectHolderV2::EncodePropIdWireObHolder(SAsciiString& out, int id) const {
  EncodePropertyId_V2(out, id);
}

WireObjectHolderV1::WireObjectHolderV1(const SAsciiString& text) { FillFrom(text); }
WireObjectHolderV1::WireObjectHolderV1(const TypeHolder& other) { FillFrom(other); }
WireObjectHolderV1::WireObjectHolderV1(const WireObjectHolderV1& other)
    : WireObjectHolderV1(static_cast<const TypeHolder&>(other)) {}

TypeHolder::UrlVersion WireObjectHolderV1::getVersion() const { return eUrlVersion1; }

void WireObjectHolderV1::AppendStringFlagKind(SWCharString& out, std::uint32_t mask) const {
  AppendV1Suffix(out, getFlag() & mask, CORBA_tk_wstring);
}

}  // namespace Veklibhelper500
