/*
 * Builds a tree of awkward values for the bag tests and prints any bag as plain lines, so that two
 * trees can be compared as strings. Both functions recurse into nested bags.
 */
#include "sample_bag.h"

#include "platform/base/url_codec.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

CWireObject SampleBag(int levels) {
  CWireObject bag;
  // The id differs by level, so mixed-up levels show: with three levels it runs from -2147483645
  // at the top to -2147483647 in the innermost Inner.
  bag.SetPropLong(u"ZQ_ID", INT32_MIN + levels, kReadOnlyBit);
  bag.SetPropString(u"ZQ_NAME", u"a&b=c,{d}%26 $+é\U0001F600\xD800", kDirtyBit);
  bag.SetPropString(u"ZQ_KIND", u"3&2=7,03&5={3&2,03},2z");
  bag.SetPropString(u"2.FullName", u"");
  bag.SetPropShort(u"7", -7, 0x1FC000);
  bag.SetPropInt64(u"ZQ_FILE3", INT64_MAX);
  bag.SetPropDouble(u"ZQ_CIPHER16777215", -1.5e-300);
  bag.SetPropBoolean(u"a name, {new}=&", true);
  bag.SetPropBoolean(u"#5000#", false);
  bag.SetPropDateTime(u"ZQ_UPDATE_TS", SDateTime(2024, 2, 29, 12, 0, 0, STimeZone::TZ_UTC()));
  bag.SetPropW(10, MakeRef<ULongHolder>(UINT32_MAX));
  bag.SetPropW(11, MakeRef<UShortHolder>(std::uint16_t{65535}));
  bag.SetPropW(12, MakeRef<FloatHolder>(0.25f));
  bag.MarkPropDeleted(13);
  bag.SetPropBag(14);
  if (levels > 1) bag.SetPropBag(u"Inner", kDirtyBit) = SampleBag(levels - 1);
  return bag;
}

std::string Describe(const CWireObject& bag) {
  SAsciiString out;
  for (const auto& [id, cell] : bag.GetPropertyIterator()) {
    out << id << " kind " << +cell->getKind() << " flags " << cell->getFlag() << ": ";
    if (SWCharString text; bag.isBagProp(id)) {
      // A value that ToString refuses prints as nothing after the colon, but its kind and flags
      // still count in a comparison.
      out << "{\n" << Describe(bag.GetPropBag(id)) << '}';
    } else if (cell->ToString(text)) {
      CNameValuePairs::URLStrEncodeAppend(out, text);
    }
    out << '\n';
  }
  return std::string(out.view());
}

}  // namespace Veklibhelper500
