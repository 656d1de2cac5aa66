#include "platform/windows/variant.h"

#include <cstring>

#include "platform/windows/internal/storage.h"
#include "platform/windows/safe_array.h"

namespace {

bool IsValidType(VARTYPE type) {
  if (type == VT_EMPTY || type == VT_NULL) return true;
  return type != VT_VARIANT && Automation::StoredSize(type & ~VT_BYREF) != 0;
}

HRESULT CopyText(const OLECHAR* source, BSTR& copy) {
  copy = source ? SysAllocStringLen(source, SysStringLen(source)) : nullptr;
  return source && !copy ? E_OUTOFMEMORY : S_OK;
}

}  // namespace

namespace Automation {

std::size_t StoredSize(VARTYPE type) {
  if (type & VT_ARRAY) return StoredSize(type & ~VT_ARRAY) != 0 ? sizeof(SAFEARRAY*) : 0;
  switch (type) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    case VT_BSTR:
      return sizeof(BSTR);
    case VT_VARIANT:
      return sizeof(VARIANT);
    default:
      return 0;
  }
}

HRESULT CopyStored(VARTYPE type, const void* source, void* target) {
  if (type & VT_ARRAY) {
    return SafeArrayCopy(*static_cast<SAFEARRAY* const*>(source), static_cast<SAFEARRAY**>(target));
  }
  if (type == VT_BSTR) {
    return CopyText(*static_cast<const BSTR*>(source), *static_cast<BSTR*>(target));
  }
  if (type == VT_VARIANT) {
    VariantInit(static_cast<VARIANT*>(target));
    return VariantCopy(static_cast<VARIANT*>(target), static_cast<const VARIANT*>(source));
  }
  std::memcpy(target, source, StoredSize(type));
  return S_OK;
}

HRESULT FreeStored(VARTYPE type, void* value) {
  if (type & VT_ARRAY) return SafeArrayDestroy(*static_cast<SAFEARRAY**>(value));
  if (type == VT_VARIANT) return VariantClear(static_cast<VARIANT*>(value));
  if (type == VT_BSTR) SysFreeString(*static_cast<BSTR*>(value));
  return S_OK;
}

HRESULT Dereference(const VARIANT& source, VARIANT& view) {
  constexpr VARTYPE kVariantReference = VT_BYREF | VT_VARIANT;
  const VARIANT* value = source.vt == kVariantReference ? source.pvarVal : &source;
  // One level only, so that a cycle of references ends.
  if (!value || value->vt == kVariantReference) return E_INVALIDARG;
  if (!IsValidType(value->vt)) return DISP_E_BADVARTYPE;

  view = *value;
  if (!(value->vt & VT_BYREF)) return S_OK;
  if (!value->byref) return E_INVALIDARG;
  view.vt &= ~VT_BYREF;
  std::memcpy(&view.llVal, value->byref, StoredSize(view.vt));
  return S_OK;
}

HRESULT MoveInto(VARIANT& target, ScopedVariant& value) {
  const HRESULT result = VariantClear(&target);
  if (SUCCEEDED(result)) target = value.Detach();
  return result;
}

}  // namespace Automation

HRESULT VariantClear(VARIANT* value) {
  if (!value) return E_INVALIDARG;
  if (!IsValidType(value->vt)) return DISP_E_BADVARTYPE;
  if (!(value->vt & VT_BYREF)) {
    const HRESULT result = Automation::FreeStored(value->vt, &value->llVal);
    if (FAILED(result)) return result;
  }
  VariantInit(value);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* target, const VARIANT* source) {
  if (!target || !source) return E_INVALIDARG;
  if (!IsValidType(source->vt)) return DISP_E_BADVARTYPE;

  ScopedVariant copy;
  if (source->vt & VT_BYREF) {
    copy.byref = source->byref;
  } else {
    const HRESULT result = Automation::CopyStored(source->vt, &source->llVal, &copy.llVal);
    if (FAILED(result)) return result;
  }
  copy.vt = source->vt;
  return Automation::MoveInto(*target, copy);
}
