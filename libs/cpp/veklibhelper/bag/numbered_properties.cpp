#include "veklibhelper/bag/numbered_properties.h"

#include <algorithm>
#include <limits>

#include "platform/base/number_text.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr std::size_t kMostDigits = std::numeric_limits<int>::digits10 + 1;

// 0 for a property that has no number from 1 to `count`.
int NumberOf(int id, WideText prefix, int count) {
  SWCharStringCI name;
  if (!CWireObject::LookupProperty(id, name)) return 0;

  // The dictionary may spell the prefix otherwise, and a prefix may itself end in a digit.
  for (std::size_t digits = 1; digits <= std::min(name.size(), kMostDigits); ++digits) {
    int number = 0;
    if (!StringConvToInteger(name.view().substr(name.size() - digits), number)) break;
    if (number >= 1 && number <= count && NumberedId(prefix, number) == id) return number;
  }
  return 0;
}

}  // namespace

int NumberedId(WideText prefix, int number) {
  return CWireObject::LookupProperty(SWCharString(prefix) << number);
}

std::map<int, int> NumberedProperties(const CWireObject& bag, WideText prefix, int count) {
  std::map<int, int> ids;
  for (const auto& entry : bag.GetPropertyIterator()) {
    if (const int number = NumberOf(entry.id, prefix, count)) ids.emplace(number, entry.id);
  }
  return ids;
}

}  // namespace Veklibhelper500
