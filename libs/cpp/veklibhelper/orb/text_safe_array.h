#pragma once

#include <cstdint>

#include "platform/base/containers.h"
#include "platform/base/string.h"
#include "platform/windows/safe_array.h"

namespace Veklibhelper500 {

// A new BSTR, which the caller frees. Throws AutomationError when there is no memory.
BSTR CopyToBstr(Nimbra500::WideText text);

// Moves texts in and out of a SAFEARRAY, which stays locked for as long as this holds it. An
// element that cannot be copied throws AutomationError.
class SSafeArray {
 public:
  using Texts = Nimbra500::ZQArray<Nimbra500::SWCharString>;

  // Borrows the array in `value`, also through references. Any other value is copied into an array
  // of one element.
  explicit SSafeArray(const VARIANT& value);

  // Makes an array of VARIANT texts, or holds none if it cannot be made.
  SSafeArray(const Texts& texts, std::int32_t lowerBound);

  SSafeArray(const SSafeArray&) = delete;
  SSafeArray& operator=(const SSafeArray&) = delete;
  ~SSafeArray();

  // An element that has no text form gives the empty text.
  Texts ToTexts() const;

  // Clears `target` and gives it the array. False, with `target` left alone, if this owns none.
  bool MoveTo(VARIANT& target);

 private:
  // The others delegate to it, so that the destructor runs if they throw.
  SSafeArray() = default;

  void Hold(SAFEARRAY* array, bool owned);
  VARIANT* Create(std::size_t count, std::int32_t lowerBound);

  SAFEARRAY* m_array = nullptr;
  bool m_owned = false;
};

}  // namespace Veklibhelper500
