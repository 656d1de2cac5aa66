#pragma once

#include "platform/broker/value.h"

// One case of a union: its label, and the type that holds its value.
template <auto Label, class T>
struct OBBranch {
  static constexpr auto kLabel = Label;
  using Type = T;
};

// The base of IDL unions whose branches have one label each. Generated form:
//
//   class Entry : public OBUnion<Kind> {
//    public:
//     void id(const Id& v) { _OB_set<Id>(kind_id, v); }
//     const Id& id() const { return _OB_get<Id>(kind_id); }
//     Id& id() { return _OB_get<Id>(kind_id); }
//     void text(CORBA_WString_var v) { _OB_set<CORBA_WString_var>(kind_text, std::move(v)); }
//     const CORBA_WChar* text() const { return _OB_get<CORBA_WString_var>(kind_text); }
//   };
//   void OBMarshal(const Entry& v, OBOutput& out) { v._OB_marshal(out); }
//   void OBUnmarshal(Entry& v, OBInput& in) {
//     v._OB_unmarshal<OBBranch<kind_id, Id>, OBBranch<kind_text, CORBA_WString_var>>(in);
//   }
//
// Reading another branch than the current one, or writing a union that was never set, raises
// CORBA_BAD_PARAM. A setter or a read that fails leaves the union as it was.
template <class Discriminator>
class OBUnion {
 public:
  Discriminator _d() const { return m_label; }

  // Only the current label is accepted, since any other would select another branch.
  void _d(Discriminator label) {
    if (!_OB_check(label)) OBRaiseBadParam("the label selects another branch of the union");
  }

  bool _OB_check(Discriminator label) const { return label == m_label; }

  // Frees the branch; the union counts as never set.
  void _OB_remove() {
    m_branch = OBValue();
    m_isSet = false;
  }

  void _OB_marshal(OBOutput& out) const {
    if (!m_isSet) OBRaiseBadParam("the union is not set");
    OBMarshal(m_label, out);
    m_branch.Marshal(out);
  }

  // A label that no branch has is kept, and written back alone.
  template <class... Branches>
  void _OB_unmarshal(OBInput& in) {
    Discriminator label;
    OBUnmarshal(label, in);
    const OBConstructedInfo* info = nullptr;
    ((info = label == Branches::kLabel ? &kOBInfo<typename Branches::Type> : info), ...);
    Store(label, info ? OBValue(*info, in) : OBValue());
  }

 protected:
  // `value` may be part of the current branch: it is copied before that is freed.
  template <class T, class From>
  void _OB_set(Discriminator label, From&& value) {
    Store(label, OBValue(new T(std::forward<From>(value))));
  }

  template <class T>
  T& _OB_get(Discriminator label) const {
    if (!m_branch.Get() || label != m_label) OBRaiseBadParam("the union holds another branch");
    return *static_cast<T*>(m_branch.Get());
  }

 private:
  void Store(Discriminator label, OBValue branch) {
    m_branch = std::move(branch);
    m_label = label;
    m_isSet = true;
  }

  // First, so that an assignment that fails to copy it has changed nothing.
  OBValue m_branch;
  Discriminator m_label{};
  bool m_isSet = false;
};
