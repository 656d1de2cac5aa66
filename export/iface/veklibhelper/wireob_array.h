#pragma once

#include "platform/base/export.h"
#include "platform/base/string.h"
#include "veklibhelper/wireob.h"

// Views of a bag as an array that counts from 1: ZQ_TOTAL is the number of elements, and they are
// the properties "1", "2" and so on. A bag without ZQ_TOTAL is an empty array.
//
// The bag must outlive the view. A view reads the count once, and then sees only its own changes
// to it.
namespace Veklibhelper500 {

class VEK_API CWireObject_Array_const {
 public:
  class VEK_API Error_NotAnArray {};

  // Throws `Error_NotAnArray` for a negative count.
  explicit CWireObject_Array_const(const CWireObject& bag);

  int GetCount() const { return m_count; }

  // An element of any kind can be read as text. A read that fails leaves `value` alone.
  bool GetAt(int index, Nimbra500::SWCharString& value) const;
  bool GetAt(int index, int& value) const;

 private:
  const CWireObject& m_bag;
  int m_count;
};

// Reads as the other view does. An index below 1 is reported, and then used all the same.
class VEK_API CWireObject_Array {
 public:
  class VEK_API Error_NotAnArray {};

  explicit CWireObject_Array(CWireObject& bag);

  int GetCount() const { return m_count; }
  bool GetAt(int index, Nimbra500::SWCharString& value) const;
  bool GetAt(int index, int& value) const;

  // False for an element that is read-only or of another kind. The index behind the last one grows
  // the array. One further out gives false, though the element is stored.
  bool SetAt(int index, const Nimbra500::SWCharString& value);
  bool SetAt(int index, int value);

  bool Append(const Nimbra500::SWCharString& value);
  bool Append(int value);

  // Remove every element whose text is `value` in any case, or that is a long of that value. The
  // others close up, over missing elements too, and keep their order, kind and flags. False, with
  // nothing changed, if that would overwrite a read-only element or count.
  bool Remove(const Nimbra500::SWCharString& value);
  bool Remove(int value);

 private:
  bool IsFull() const;
  bool GrowTo(int index);
  bool StoreCount(int count);

  template <class Predicate>
  bool RemoveIf(Predicate matches);

  CWireObject& m_bag;
  int m_count;
};

}  // namespace Veklibhelper500
