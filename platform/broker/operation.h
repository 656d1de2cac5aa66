#pragma once

// What calls and upcalls share. The C++ signature of an operation says all about its parameters: a
// reference that is not const is an out parameter, anything else an in parameter.

#include <memory>
#include <span>
#include <tuple>

#include "platform/broker/any.h"

// The user exceptions that an operation declares: their ids, and a maker for each.
struct OBRaises {
  using Maker = std::unique_ptr<CORBA_UserException> (*)();

  // Null for an exception that is not declared.
  Maker Find(std::string_view id) const {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (id == ids[i]) return makers[i];
    }
    return nullptr;
  }

  std::span<const char* const> ids;
  std::span<const Maker> makers;
};

template <class... Exceptions>
struct OBRaisesOf {
  template <class Exception>
  static std::unique_ptr<CORBA_UserException> Make() {
    return std::make_unique<Exception>();
  }

  // The last entries only keep the arrays from being empty.
  static constexpr const char* kIds[] = {Exceptions::_OB_id..., nullptr};
  static constexpr OBRaises::Maker kMakers[] = {&Make<Exceptions>..., nullptr};
  static constexpr OBRaises kList{{kIds, sizeof...(Exceptions)}, {kMakers, sizeof...(Exceptions)}};
};

// Owns a result or an out value of type T on its way. `Take` hands it to the caller of a stub;
// `Place` is where a servant puts it.
template <class T>
struct OBReturned {
  void Read(OBInput& in) { OBUnmarshal(value, in); }
  void Write(OBOutput& out) const { OBMarshal(value, out); }
  T Take() { return std::move(value); }
  T& Place() { return value; }

  T value{};
};

template <>
struct OBReturned<void> {
  void Read(OBInput&) {}
  void Write(OBOutput&) const {}
  void Take() {}
};

// A sequence, record or any on the heap.
template <class T>
struct OBReturned<T*> {
  void Read(OBInput& in) { OBUnmarshal(*(value = new T), in); }
  void Write(OBOutput& out) const {
    if (!value) OBRaiseBadParam("the servant returned no value");
    OBMarshal(*value, out);
  }
  T* Take() { return value._retn(); }
  T*& Place() { return value.out(); }

  OBSeqVar<T> value;
};

template <class T>
concept OBCharacter = std::is_same_v<T, char> || std::is_same_v<T, CORBA_WChar>;

// A text or a reference.
template <class T>
requires OBCharacter<T> || std::is_base_of_v<OBRefCount, T>
struct OBReturned<T*> {
  void Read(OBInput& in) { OBUnmarshal(value, in); }
  void Write(OBOutput& out) const { OBMarshal(value.in(), out); }
  T* Take() { return value._retn(); }
  T*& Place() { return value.out(); }

  std::conditional_t<OBCharacter<T>, OBTextVar<T>, OBObjVar<T>> value;
};

template <class Parameter>
concept OBOutParameter =
    std::is_reference_v<Parameter> && !std::is_const_v<std::remove_reference_t<Parameter>>;

template <class Method>
struct OBSignature;

template <class R, class C, class... P>
struct OBSignature<R (C::*)(P...)> {
  using Interface = C;
  template <template <class, class...> class Template>
  using Apply = Template<R, P...>;
};
