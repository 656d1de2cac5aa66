/*
 * Reads properties as text and compares bags by that text. ReadValues converts the simple types
 * itself and passes a bag on as a list, whose elements come back to it, so nested lists end up as
 * one flat sequence. Since only text is compared, a long 1, a true flag and the text "1" are the
 * same value.
 */
#include "vekframework/query/property_values.h"

#include <algorithm>

#include "platform/base/number_text.h"
#include "platform/base/trace.h"
#include "veklibhelper/property_ids.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "QBSet";

bool ReadElements(const CWireObject& list, PropertyValues& values) {
  std::int32_t total = 0;
  if (!VEK_ASSERT(list.isExistingPropName(PropId::ZQ_TOTAL),
                  "Only support ZQ_TOTAL format in the property bag") ||
      !list.isLongProp(PropId::ZQ_TOTAL) || !list.GetPropLong(PropId::ZQ_TOTAL, total)) {
    return false;
  }

  // A total of 2 reads the names "1" and "2". A total of 0 or less reads nothing and still
  // succeeds.
  for (std::int32_t done = 0; done < total; ++done) {
    const SWCharString name = SWCharStringConv::ToString(done + 1);
    const int id = CWireObject::LookupProperty(name);
    // An id of 0 stands for a name that is not known.
    const bool isRead =
        VEK_ASSERT(id != 0, "Failed to find the property id for property name:%1", name) &&
        ReadValues(list, id, values);
    if (!VEK_ASSERT(isRead, "Failed to get property %1 from property bag", name)) return false;
  }
  return true;
}

bool ReadList(const CWireObject& bag, int id, PropertyValues& values) {
  try {
    // A PropError becomes a plain false here, so that callers have one kind of failure to handle.
    return ReadElements(bag.GetPropBag(id), values);
  } catch (const CWireObject::PropError&) {
    return VEK_ASSERT(false, "Failed to get property bag for property id:%1", id);
  }
}

}  // namespace

bool ReadValues(const CWireObject& bag, int id, PropertyValues& values) {
  // Each branch asks for the type before it reads, and a failed read falls through to the tests
  // below.
  if (SWCharString text; bag.isStringProp(id) && bag.GetPropString(id, text)) {
    values.push_back(std::move(text));
  } else if (std::int32_t number = 0; bag.isLongProp(id) && bag.GetPropLong(id, number)) {
    values.push_back(SWCharStringConv::ToString(number));
  } else if (int flag = 0; bag.isBoolProp(id) && bag.GetPropBoolean(id, flag)) {
    values.push_back(flag ? u"1" : u"0");
  } else if (bag.isBagProp(id)) {
    return ReadList(bag, id, values);
  } else {
    // An absent property is an ordinary false. The assertion is for one that exists in another
    // form.
    VEK_ASSERT(!bag.isExistingPropName(id),
               "Property value can only be String, long, bool and property bag type, other types "
               "are not supported");
    return false;
  }
  return true;
}

bool HasValue(const CWireObject& bag, int id, const SWCharString& text) {
  PropertyValues values;
  // One matching element is enough, so a list "a", "b" has the value "a" as well as "b".
  return ReadValues(bag, id, values) &&
         std::ranges::any_of(values, [&](const auto& value) { return value.equalsNoCase(text); });
}

bool HaveEqualContent(const CWireObject& member, const CWireObject& probe) {
  // With equal counts, one pass over the properties of `member` is enough, as an extra one in
  // `probe` would leave one of these without a partner.
  if (member.GetCount() != probe.GetCount()) return false;
  for (const auto& [id, cell] : member.GetPropertyIterator()) {
    PropertyValues held, probed;
    // A property that cannot be read makes the bags unequal, even if both are the same object.
    if (!ReadValues(member, id, held) || !ReadValues(probe, id, probed) ||
        !std::ranges::equal(held, probed, &SWCharString::equalsNoCase)) {
      return false;
    }
  }
  return true;
}

}  // namespace Veklibhelper500
