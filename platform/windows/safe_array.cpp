#include "platform/windows/safe_array.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/windows/internal/storage.h"

namespace {

std::int64_t UpperBound(const SAFEARRAYBOUND& bounds) {
  return std::int64_t{bounds.lLbound} + bounds.cElements - 1;
}

void* ElementAt(const SAFEARRAY& array, std::size_t position) {
  return static_cast<std::byte*>(array.pvData) + position * array.cbElements;
}

// Null when the index is out of bounds.
void* FindElement(const SAFEARRAY& array, std::int32_t index) {
  const SAFEARRAYBOUND& bounds = array.rgsabound[0];
  if (index < bounds.lLbound || index > UpperBound(bounds)) return nullptr;
  return ElementAt(array, std::int64_t{index} - bounds.lLbound);
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE type, std::uint32_t dimensions, const SAFEARRAYBOUND* bounds) {
  const auto elementSize = static_cast<std::uint32_t>(Automation::StoredSize(type));
  if (elementSize == 0 || (type & VT_ARRAY) || dimensions != 1 || !bounds) return nullptr;
  if (!std::in_range<std::int32_t>(UpperBound(*bounds))) return nullptr;

  // One block holds the descriptor and the elements behind it.
  void* block = std::calloc(sizeof(SAFEARRAY) + std::size_t{bounds->cElements} * elementSize, 1);
  if (!block) return nullptr;
  auto* array = static_cast<SAFEARRAY*>(block);
  *array = {type, elementSize, 0, array + 1, {*bounds}};
  return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (!array) return S_OK;
  if (array->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  for (std::uint32_t i = 0; i < array->rgsabound[0].cElements; ++i) {
    Automation::FreeStored(array->vt, ElementAt(*array, i));
  }
  std::free(array);
  return S_OK;
}

HRESULT SafeArrayCopy(const SAFEARRAY* array, SAFEARRAY** copy) {
  if (!copy) return E_INVALIDARG;
  *copy = nullptr;
  if (!array) return S_OK;

  std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> made(
      SafeArrayCreate(array->vt, 1, array->rgsabound), &SafeArrayDestroy);
  if (!made) return E_OUTOFMEMORY;
  for (std::uint32_t i = 0; i < array->rgsabound[0].cElements; ++i) {
    const HRESULT result =
        Automation::CopyStored(array->vt, ElementAt(*array, i), ElementAt(*made, i));
    if (FAILED(result)) return result;
  }
  *copy = made.release();
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  ++array->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

HRESULT SafeArrayGetElement(const SAFEARRAY* array, const std::int32_t* index, void* value) {
  if (!array || !index || !value) return E_INVALIDARG;
  const void* element = FindElement(*array, *index);
  return element ? Automation::CopyStored(array->vt, element, value) : DISP_E_BADINDEX;
}
