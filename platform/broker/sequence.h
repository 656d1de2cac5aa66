#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "platform/broker/exception.h"
#include "platform/broker/holders.h"
#include "platform/broker/text.h"

// An unbounded IDL sequence. It always owns its elements, and copies are deep. Growing it may move
// them. An index beyond the length raises CORBA_BAD_PARAM.
template <class T>
class OBSequence {
 public:
  using value_type = T;

  OBSequence() = default;
  OBSequence(std::initializer_list<T> elements) : m_elements(elements) {}
  explicit OBSequence(std::span<const T> elements) : m_elements(elements.begin(), elements.end()) {}
  explicit OBSequence(CORBA_ULong maximum) { reserve(maximum); }

  CORBA_ULong length() const { return static_cast<CORBA_ULong>(m_elements.size()); }
  CORBA_ULong maximum() const { return static_cast<CORBA_ULong>(m_elements.capacity()); }
  void reserve(CORBA_ULong maximum) { m_elements.reserve(maximum); }

  // New elements are zero, nil or empty.
  void length(CORBA_ULong count) {
    if constexpr (std::is_same_v<T, CORBA_String_var> || std::is_same_v<T, CORBA_WString_var>) {
      m_elements.resize(count, T(T().view().data()));
    } else {
      m_elements.resize(count);
    }
  }

  T& operator[](CORBA_ULong index) { return m_elements[Checked(index)]; }
  const T& operator[](CORBA_ULong index) const { return m_elements[Checked(index)]; }

  // `append` adds at the end and `insert` at the front. Like the elements' holders, they adopt a
  // reference or a text that is not const.
  T& append(T element) { return m_elements.emplace_back(std::move(element)); }
  T& append() { return m_elements.emplace_back(); }
  void insert(T element) { m_elements.insert(m_elements.begin(), std::move(element)); }

  T* data() { return m_elements.data(); }
  const T* data() const { return m_elements.data(); }
  T* begin() { return data(); }
  const T* begin() const { return data(); }
  T* end() { return data() + m_elements.size(); }
  const T* end() const { return data() + m_elements.size(); }

 private:
  CORBA_ULong Checked(CORBA_ULong index) const {
    if (index >= m_elements.size()) OBRaiseBadParam("sequence index out of range");
    return index;
  }

  std::vector<T> m_elements;
};

template <class Number>
using OBFixSeq = OBSequence<Number>;
template <class Value>
using OBVarSeq = OBSequence<Value>;
template <class Interface>
using OBObjSeq = OBSequence<OBObjVar<Interface>>;
using OBStrSeq = OBSequence<CORBA_String_var>;
using OBWStrSeq = OBSequence<CORBA_WString_var>;
