// The operator's list, as the drill reads it and matches the log against it.

#include <gmock/gmock.h>

#include "log_census.h"
#include "support/temp_folder.h"

namespace {

// The last row has the form of the others but stands under another heading, so it shows whether
// the section is respected.
constexpr char kList[] = R"(# Errors

## What an operator sees

| Kind | Text | When |
|---|---|---|
| assertion | `cannot find ping ior for dxn: %1` | |
| assertion | `stub shouldn't be null` | |
| error event | "A call to %1 failed: %2." | |

## Elsewhere

| assertion | `not on the list` | |
)";

struct Case {
  const char* text;
  bool isAssertion;
  const char* expected;  // Empty for no match.
};

TEST(ExpectedTexts, MatchWholeTextsOfTheirOwnKindAndSection) {
  const test_support::TempFolder folder;
  // The part after # picks the heading whose rows count.
  const auto texts =
      drill::ExpectedTexts::Read(folder.Write("errors.md", kList) + "#What an operator sees");
  // A placeholder stands for any text, even none, as the second case shows. The fixed text around
  // it must all be there: "A call to a server failed" lacks the colon and full stop, and matches
  // nothing.
  const Case cases[] = {
      {"cannot find ping ior for dxn: 127.0.0.1:4000", true, "cannot find ping ior for dxn: %1"},
      {"cannot find ping ior for dxn: ", true, "cannot find ping ior for dxn: %1"},
      {"stub shouldn't be null", true, "stub shouldn't be null"},
      {"A call to a server failed: no reason.", false, "A call to %1 failed: %2."},
      // Only the whole text counts, and only for its own kind.
      {"the stub shouldn't be null", true, ""},
      {"stub shouldn't be null, nor this", true, ""},
      {"stub shouldn't be null", false, ""},
      {"A call to a server failed: no reason.", true, ""},
      {"A call to a server failed", false, ""},
      {"not on the list", true, ""},
  };
  for (const Case& each : cases) {
    const std::string* match = texts.Match(each.text, each.isAssertion);
    // A null match is compared as the empty text. A failed expectation names its text and lets the
    // remaining cases run.
    EXPECT_EQ(match ? *match : "", each.expected) << each.text;
  }
}

}  // namespace
