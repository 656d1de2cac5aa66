// Wide text that a nested bag is made from, by every way that takes it, and records whose values
// are no text at all.

#include <gmock/gmock.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "door_cases.h"
#include "idl/VEK.h"
#include "prop_bag_fixture.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

constexpr int kName = 3;  // `ZQ_NAME`

VEK_property Record(const CORBA_Any& value, int flags) {
  VEK_property record;
  record.name = u"ZQ_NAME";
  record.value = value;
  record.flag = flags;
  return record;
}

// The text in ASCII, with each other unit as "\\u" and four hex digits.
std::string Shown(std::u16string_view text) {
  std::string shown;
  for (const char16_t unit : text) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04X", unsigned{unit});
    shown += unit < 0x80 ? std::string(1, static_cast<char>(unit)) : std::string(escape);
  }
  return shown;
}

// Whether `change` changed the bag's text.
int Changes(CWireObject& bag, const std::function<void()>& change) {
  const SAsciiString before = bag.MakeURLA();
  change();
  return bag.MakeURLA() != before;
}

// Every way by which wide text becomes the nested bag under `kName`. Each gives 1 when the bag
// took the text, 0 when it refused it.
struct WideDoor {
  const char* name;
  std::function<int(CWireObject& bag, const SWCharString& text)> enter;
  bool needsBag = false;  // only changes a nested bag that is there
  bool onlyNew = false;   // only makes a nested bag where there is no property
};

const WideDoor kWideDoors[] = {
    {"SetPropString",
     [](CWireObject& bag, const SWCharString& text) {
       return bag.SetPropString(kName, text, kBagBit);
     }},
    {"SetPropAny",
     [](CWireObject& bag, const SWCharString& text) {
       CORBA_Any any;
       any <<= text.c_str();
       return bag.SetPropAny(kName, any, kBagBit);
     },
     false, true},
    {"SetPropVARIANT",
     [](CWireObject& bag, const SWCharString& text) {
       return bag.SetPropVARIANT(kName, TextVariant(text.c_str()), kBagBit);
     }},
    {"FromVariant",
     [](CWireObject& bag, const SWCharString& text) {
       TypeHolder::Ptr cell;
       bag.GetWriteProp(kName, cell);
       return int{cell->FromVariant(TextVariant(text.c_str()))};
     },
     true},
    {"the factory of text of a kind",
     [](CWireObject& bag, const SWCharString& text) {
       const TypeHolder::Ptr cell = TypeHolder::CreateTypeHolder(text, tcPropBag, kV3, kV3);
       if (cell) bag.SetPropW(kName, cell);
       return int{cell != nullptr};
     }},
    {"Set of a record",
     [](CWireObject& bag, const SWCharString& text) {
       CORBA_Any any;
       any <<= text.c_str();
       return Changes(bag, [&] { bag.Set(Record(any, kBagBit)); });
     }},
    {"Set of records",
     [](CWireObject& bag, const SWCharString& text) {
       OBVarSeq<VEK_property> records;
       records.length(2);
       records[0].name = u"ZQ_ID";
       records[0].value <<= std::int32_t{9};
       records[1].name = u"ZQ_NAME";
       records[1].value <<= text.c_str();
       records[1].flag = kBagBit;
       return Changes(bag, [&] { bag.Set(records); });
     }},
};

// Each door reads the text as UTF-16 and the nested bag gets it as UTF-8: characters beyond a
// byte stay what they are, in the bag and in its text, and a lone surrogate, which no UTF-8
// holds, refuses the text.
TEST(WideBagText, GoesToUtf8AlikeAtEveryDoor) {
  const struct {
    std::u16string text;
    const char16_t* value;  // of record 5 in the nested bag; null when the text is refused
  } cases[] = {
      {u"3&5=\u0100b,0P", u"\u0100b"},
      {u"3&5=\u00E9b,0P", u"\u00E9b"},
      {u"3&5=\U0001F600,0P", u"\U0001F600"},
      {u"3&5=a\xD800,0P", nullptr},
      {u"3&5=\xDC00"
       u"b,0P",
       nullptr},
      {u"3&5=\xDC00\xD800,0P", nullptr},
  };
  for (const auto& [text, value] : cases) {
    const SWCharString wide(text);
    for (const WideDoor& door : kWideDoors) {
      TryDoor(
          door, Shown(text), value != nullptr,
          [&](CWireObject& bag) { return door.enter(bag, wide); },
          [&](const CWireObject& bag, const CapturedLog&) {
            EXPECT_EQ(TextAt(bag.GetPropBag(kName), 5), value);
            EXPECT_EQ(TextAt(CWireObject(bag.MakeURLA()).GetPropBag(kName), 5), value);
          });
    }
  }
}

// A record flagged as a nested bag whose value is no wide text keeps its value, by records as by
// `SetPropAny`: it is stored as the same record without the flag would be.
TEST(WideBagText, ARecordFlaggedAsABagKeepsAValueThatIsNoText) {
  CORBA_Any number, narrow, nothing;
  number <<= std::int32_t{7};
  narrow <<= "3&2=1,03";
  for (const CORBA_Any* value : {&number, &narrow, &nothing}) {
    SCOPED_TRACE(value == &number ? "a number" : value == &narrow ? "narrow text" : "nothing");
    CWireObject unflagged;
    unflagged.SetPropAny(kName, *value, 0);
    ASSERT_FALSE(unflagged.isBagProp(kName));

    CWireObject byAny, byRecord, byRecords;
    const CapturedLog log;
    EXPECT_EQ(byAny.SetPropAny(kName, *value, kBagBit), 1);
    byRecord.Set(Record(*value, kBagBit));
    OBVarSeq<VEK_property> records;
    records.length(1);
    records[0] = Record(*value, kBagBit);
    byRecords.Set(records);
    EXPECT_THAT(log.Assertions(), testing::IsEmpty());
    for (const CWireObject* bag : {&byAny, &byRecord, &byRecords}) {
      EXPECT_EQ(Describe(*bag), Describe(unflagged));
    }
  }
  CWireObject bag;
  bag.Set(Record(number, kBagBit));
  std::int32_t kept = 0;
  EXPECT_TRUE(bag.GetPropLong(kName, kept));
  EXPECT_EQ(kept, 7);
}

}  // namespace
}  // namespace Veklibhelper500
