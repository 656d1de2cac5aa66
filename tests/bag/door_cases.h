#pragma once

#include <gmock/gmock.h>

#include <string_view>

#include "sample_bag.h"

namespace Veklibhelper500 {

// The bags on which a way into the nested bag under 3 (`ZQ_NAME`) is tried: one without it, and
// one that holds it.
inline constexpr const char* kBagsBeforeADoor[] = {"", "3&2=9,03&3={3&2=4,03},2z"};

// Tries `door` on each of those bags that it can enter: `enter` gives the door's result, 1 when it
// took the text and 0 when it refused it. A door that refuses must say so and leave the bag as it
// was; one that takes the text must say nothing, and `checkTaken` then looks at the bag. `Door`
// says whether it `needsBag` there or works `onlyNew`, where there is none.
template <class Door>
void TryDoor(const Door& door, std::string_view text, bool isTaken, auto enter, auto checkTaken) {
  for (const char* before : kBagsBeforeADoor) {
    if ((door.needsBag && !*before) || (door.onlyNew && *before)) continue;
    SCOPED_TRACE(testing::Message()
                 << door.name << " into \"" << before << "\" of " << text.substr(0, 60));
    CWireObject bag{Nimbra500::SAsciiString(before)};
    const CapturedLog log;
    const int result = enter(bag);
    if (!isTaken) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(bag.MakeURLA(), before);
      EXPECT_FALSE(log.Assertions().empty());
      continue;
    }
    EXPECT_EQ(result, 1);
    EXPECT_THAT(log.Assertions(), testing::IsEmpty());
    checkTaken(bag, log);
  }
}

}  // namespace Veklibhelper500
