#include <limits>
#include <map>

#include "platform/base/trace.h"
#include "veklibhelper/bag/cells.h"
#include "veklibhelper/bag/numbered_properties.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/wireob_array.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "wireobjhelper";

int ElementId(int index) { return NumberedId({}, index); }

int CheckedElementId(int index) {
  VEK_ASSERT(index > 0);
  return ElementId(index);
}

template <class Error>
int ReadCount(const CWireObject& bag) {
  std::int32_t count = 0;
  bag.GetPropLong(PropId::ZQ_TOTAL, count);
  if (count < 0) throw Error();
  return count;
}

bool CanStoreCount(const CWireObject& bag) {
  const TypeHolder::ConstPtr total = FindCell(bag, PropId::ZQ_TOTAL);
  return !total ||
         (total->getKind() == CORBA_tk_long && !total->isPropBitSet(CWireObject::ePropReadOnly));
}

}  // namespace

CWireObject_Array_const::CWireObject_Array_const(const CWireObject& bag)
    : m_bag(bag), m_count(ReadCount<Error_NotAnArray>(bag)) {}

bool CWireObject_Array_const::GetAt(int index, SWCharString& value) const {
  return m_bag.GetPropString(ElementId(index), value);
}

bool CWireObject_Array_const::GetAt(int index, int& value) const {
  return m_bag.GetPropLong(ElementId(index), value);
}

CWireObject_Array::CWireObject_Array(CWireObject& bag)
    : m_bag(bag), m_count(ReadCount<Error_NotAnArray>(bag)) {}

bool CWireObject_Array::GetAt(int index, SWCharString& value) const {
  return m_bag.GetPropString(CheckedElementId(index), value);
}

bool CWireObject_Array::GetAt(int index, int& value) const {
  return m_bag.GetPropLong(CheckedElementId(index), value);
}

bool CWireObject_Array::SetAt(int index, const SWCharString& value) {
  return m_bag.SetPropString(CheckedElementId(index), value) && GrowTo(index);
}

bool CWireObject_Array::SetAt(int index, int value) {
  return m_bag.SetPropLong(CheckedElementId(index), value) && GrowTo(index);
}

bool CWireObject_Array::Append(const SWCharString& value) {
  return !IsFull() && SetAt(m_count + 1, value);
}

bool CWireObject_Array::Append(int value) { return !IsFull() && SetAt(m_count + 1, value); }

bool CWireObject_Array::IsFull() const { return m_count == std::numeric_limits<int>::max(); }

bool CWireObject_Array::GrowTo(int index) {
  return index <= m_count || (index - 1 == m_count && StoreCount(index));
}

bool CWireObject_Array::StoreCount(int count) {
  m_count = count;
  return m_bag.SetPropLong(PropId::ZQ_TOTAL, count);
}

template <class Predicate>
bool CWireObject_Array::RemoveIf(Predicate matches) {
  if (m_count < 1) return true;
  const std::map<int, int> elements = NumberedProperties(m_bag, {}, m_count);

  // All is planned before anything is written, so that a refusal leaves the array whole.
  std::vector<PropertyMap::Entry> moves;
  int survivors = 0;
  bool isWritable = CanStoreCount(m_bag);
  for (const auto& [index, id] : elements) {
    if (matches(id) || ++survivors == index) continue;
    moves.push_back({ElementId(survivors), ForSharing(FindCell(m_bag, id))});
    if (HasFlag(m_bag, moves.back().id, CWireObject::ePropReadOnly)) isWritable = false;
  }
  if (!VEK_ASSERT(isWritable, ReportedAs("0"))) return false;

  for (const auto& [id, cell] : moves) m_bag.SetPropW(id, cell);
  for (const auto& [index, id] : elements) {
    if (index > survivors) m_bag.RemovePropW(id);
  }
  return VEK_ASSERT(StoreCount(survivors), ReportedAs("0"));
}

bool CWireObject_Array::Remove(const SWCharString& value) {
  return RemoveIf([&](int id) {
    SWCharString text;
    return m_bag.GetPropString(id, text) && text.equalsNoCase(value);
  });
}

bool CWireObject_Array::Remove(int value) {
  return RemoveIf([&](int id) {
    std::int32_t number = 0;
    return m_bag.isLongProp(id) && m_bag.GetPropLong(id, number) && number == value;
  });
}

}  // namespace Veklibhelper500
