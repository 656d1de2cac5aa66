#pragma once

#include <cstdint>

#include "platform/base/export.h"
#include "platform/windows/bstr.h"
#include "platform/windows/hresult.h"

using VARTYPE = std::uint16_t;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,  // Only by reference, or as the element type of an array.
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,

  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
};

using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Days since 1899-12-30; the fraction is the time of day.
using DATE = double;

// An amount in ten-thousandths.
struct CY {
  std::int64_t int64;
};

struct SAFEARRAY;

// An automation value: `vt` says which member holds it. It owns its text or array, but nothing that
// it holds by reference. It has no constructor or destructor; see `ScopedVariant`.
struct VARIANT {
  VARTYPE vt;
  union {
    std::int64_t llVal;
    std::uint64_t ullVal;
    std::int32_t lVal;
    std::uint32_t ulVal;
    std::int32_t intVal;
    std::uint32_t uintVal;
    std::int16_t iVal;
    std::uint16_t uiVal;
    std::int8_t cVal;
    std::uint8_t bVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    HRESULT scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    SAFEARRAY* parray;

    // With VT_BYREF.
    void* byref;
    std::int64_t* pllVal;
    std::uint64_t* pullVal;
    std::int32_t* plVal;
    std::uint32_t* pulVal;
    std::int32_t* pintVal;
    std::uint32_t* puintVal;
    std::int16_t* piVal;
    std::uint16_t* puiVal;
    std::int8_t* pcVal;
    std::uint8_t* pbVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    HRESULT* pscode;
    CY* pcyVal;
    DATE* pdate;
    BSTR* pbstrVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
  };
};

// Makes `value` empty without looking at what it held.
inline void VariantInit(VARIANT* value) { *value = VARIANT{}; }

// Frees what `value` owns and makes it empty. Fails, changing nothing, for an unknown type or a
// locked array.
VEK_API HRESULT VariantClear(VARIANT* value);

// In the next two, `target` must be initialised and may be `source`; a failure leaves it as it
// was.

// A deep copy; a reference stays a reference.
VEK_API HRESULT VariantCopy(VARIANT* target, const VARIANT* source);

// Converts the value, read through any reference. Reals round to the nearest integer, halves to the
// even one; true is -1; empty is 0 or "". Texts are the same in every locale, and dates read
// "yyyy-MM-dd HH:mm:ss". Fails with DISP_E_OVERFLOW or DISP_E_TYPEMISMATCH. No `flags` are defined.
VEK_API HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, std::uint16_t flags,
                                  VARTYPE type);

using LCID = std::uint32_t;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

inline constexpr HRESULT VARCMP_LT = 0;
inline constexpr HRESULT VARCMP_EQ = 1;
inline constexpr HRESULT VARCMP_GT = 2;
inline constexpr HRESULT VARCMP_NULL = 3;  // One side is VT_NULL or not a number.

// Numbers compare by value across types, texts by code unit whatever the locale, and any text is
// greater than any number. Arrays and error values give DISP_E_TYPEMISMATCH.
VEK_API HRESULT VarCmp(const VARIANT* left, const VARIANT* right, LCID locale = LOCALE_USER_DEFAULT,
                       std::uint32_t flags = 0);

// A VARIANT that starts empty and is cleared at the end of its scope.
struct ScopedVariant : VARIANT {
  ScopedVariant() : VARIANT{} {}
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
  ~ScopedVariant() { VariantClear(this); }

  // Hands the value to the caller and leaves this one empty.
  [[nodiscard]] VARIANT Detach() {
    const VARIANT value = *this;
    VariantInit(this);
    return value;
  }
};
