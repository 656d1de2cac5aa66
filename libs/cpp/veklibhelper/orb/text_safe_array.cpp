/*
 * Carries texts between ZQArray and SAFEARRAY, and looks after the array's lock and lifetime. Both
 * public constructors end in Hold, which locks the array and notes whether this owns it. The
 * destructor undoes that, unless MoveTo has already handed the array to a VARIANT.
 */
#include "veklibhelper/orb/text_safe_array.h"

#include "platform/base/int_cast.h"
#include "platform/windows/automation_error.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

void Check(HRESULT result) {
  if (FAILED(result)) throw AutomationError(result);
}

SWCharString TextAt(const SAFEARRAY& array, std::int32_t index) {
  ScopedVariant element;
  // An array of variants yields a complete VARIANT. Other arrays yield the bare value, so the type
  // must be added from the array before the conversion to text.
  if (array.vt == VT_VARIANT) {
    Check(SafeArrayGetElement(&array, &index, static_cast<VARIANT*>(&element)));
  } else if (SUCCEEDED(SafeArrayGetElement(&array, &index, &element.llVal))) {
    element.vt = array.vt;
  }
  if (FAILED(VariantChangeType(&element, &element, 0, VT_BSTR))) return {};
  return BstrView(element.bstrVal);
}

}  // namespace

BSTR CopyToBstr(WideText text) {
  // The length is passed explicitly, so zeros inside the text are kept.
  BSTR copy = SysAllocStringLen(text.data(), int_cast<std::uint32_t>(text.size()));
  if (!copy) throw AutomationError(E_OUTOFMEMORY);
  return copy;
}

SSafeArray::SSafeArray(const VARIANT& value) : SSafeArray() {
  // Follows one reference to a variant; a null one is left as it is.
  const VARIANT& held =
      value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
  if (!(held.vt & VT_ARRAY)) {
    if (VARIANT* const element = Create(1, 0)) Check(VariantCopy(element, &held));
  } else if (!(held.vt & VT_BYREF)) {
    Hold(held.parray, /*owned=*/false);
  } else if (held.pparray) {
    Hold(*held.pparray, /*owned=*/false);
  }
}

SSafeArray::SSafeArray(const Texts& texts, std::int32_t lowerBound) : SSafeArray() {
  VARIANT* const elements = Create(texts.size(), lowerBound);
  for (std::size_t i = 0; elements && i < texts.size(); ++i) {
    // The pointer is set before the type. If the copy throws, the element is still empty, and
    // destroying the array has nothing of it to free.
    elements[i].bstrVal = CopyToBstr(texts[i]);
    elements[i].vt = VT_BSTR;
  }
}

SSafeArray::~SSafeArray() {
  // Unlocking comes first because SafeArrayDestroy refuses a locked array.
  if (m_array) SafeArrayUnlock(m_array);
  if (m_owned) SafeArrayDestroy(m_array);
}

void SSafeArray::Hold(SAFEARRAY* array, bool owned) {
  if (!array) return;
  SafeArrayLock(array);
  m_array = array;
  m_owned = owned;
}

VARIANT* SSafeArray::Create(std::size_t count, std::int32_t lowerBound) {
  const SAFEARRAYBOUND bounds{int_cast<std::uint32_t>(count), lowerBound};
  Hold(SafeArrayCreate(VT_VARIANT, 1, &bounds), /*owned=*/true);
  return m_array ? static_cast<VARIANT*>(m_array->pvData) : nullptr;
}

SSafeArray::Texts SSafeArray::ToTexts() const {
  if (!m_array) return {};
  const SAFEARRAYBOUND& bounds = m_array->rgsabound[0];
  Texts texts;
  // Indexes start at the array's own lower bound: bound 1 with 3 elements reads 1, 2 and 3. The
  // sum is made in 64 bits and narrowed afterwards.
  for (std::int64_t offset = 0; offset < bounds.cElements; ++offset) {
    texts.push_back(TextAt(*m_array, static_cast<std::int32_t>(bounds.lLbound + offset)));
  }
  return texts;
}

bool SSafeArray::MoveTo(VARIANT& target) {
  // Giving up ownership here makes a second call return false.
  if (!std::exchange(m_owned, false)) return false;
  VariantClear(&target);
  // The new owner must get the array unlocked, or it could not destroy it. The destructor then
  // finds null and does nothing.
  SafeArrayUnlock(m_array);
  target.vt = VT_ARRAY | m_array->vt;
  target.parray = std::exchange(m_array, nullptr);
  return true;
}

}  // namespace Veklibhelper500
