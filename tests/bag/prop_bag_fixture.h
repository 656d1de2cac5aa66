#pragma once

#include <gmock/gmock.h>

#include "sample_bag.h"
#include "veklibhelper/propwireob.h"

namespace Veklibhelper500 {

inline constexpr int kDeleteBit = CWireObject::FlagOf(CWireObject::ePropDelete);
inline constexpr int kHiddenBit = CWireObject::FlagOf(CWireObject::ePropHidden);

// Any three ids, and those of the names "1", "2" and so on.
inline constexpr int kA = 5, kB = 6, kC = 7;
inline int Numbered(int number) { return 0x01000000 + number; }

// The view of `id`, which is added if absent.
inline CPropWireObject::Ptr ViewOf(CPropWireObject& bag, int id) {
  CPropWireObject::Ptr view;
  EXPECT_TRUE(bag.AddPropertyBag(id));
  EXPECT_EQ(bag.GetPropertyBag(id, view), CPropWireObject::eNoError);
  return view;
}

// -1 for an absent property.
inline int FlagsOf(const CWireObject& bag, int id) {
  const TypeHolder::ConstPtr cell = CellOf(bag, id);
  return cell ? cell->getFlag() : -1;
}

inline Nimbra500::SWCharString TextAt(const CWireObject& bag, int id) {
  Nimbra500::SWCharString text = u"absent";
  bag.GetPropString(id, text);
  return text;
}

struct TextVariant : ScopedVariant {
  explicit TextVariant(const char16_t* text) {
    vt = VT_BSTR;
    bstrVal = SysAllocString(text);
  }
};

// A tree in which no test leaves a reference behind.
class PropBagTest : public testing::Test {
 protected:
  void TearDown() override {
    top.RemoveChildReferences();
    EXPECT_EQ(top.GetRefCount(), 1) << "a view was dropped but not detached";
  }

  CTopLevelPropWireObjectPtr owner{Nimbra500::MakeRef<CPropWireObject>()};
  CPropWireObject& top = *owner;
};

}  // namespace Veklibhelper500
