/*
 * Checks the two-way mapping between property names and integer ids. Fixed names come from a
 * table, numbered family members and #n# placeholders are computed, and other names receive
 * dynamic ids in order of first use. Most cases use a local dictionary so that ids start afresh;
 * the last two run in a child process because they depend on the state of the shared one.
 */
#include <gmock/gmock.h>

#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "support/captured_log.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/property_names.h"
#include "veklibhelper/values/property_name_map.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

SWCharString NameOf(const PropertyNameMap& dictionary, int id) {
  SWCharStringCI name = u"<none>";
  dictionary.NameOf(id, name);
  return name;
}

TEST(Dictionary, EveryFixedNameMapsToItsIdAndBack) {
  struct Row {
    int id;
    const char* const* narrow;
    const char16_t *const *wide, *const *native;
  };
  // The included table expands to one row per property, with dotted ones sent through the same
  // macro. Rows hold the addresses of the name constants, and the strings are read only in the
  // loop.
  static constexpr Row kRows[] = {
#define VEK_PROPERTY(id, name, stem) {id, &WP_##stem, &WP_##stem##_W, &WP_##stem##_T},
#define VEK_DOTTED_PROPERTY VEK_PROPERTY
#include "veklibhelper/property_table.inc"
  };
  // Adding or removing a table row means changing this count.
  EXPECT_EQ(std::size(kRows), 2622u);

  PropertyNameMap dictionary;
  for (const Row& row : kRows) {
    const SWCharString name = ToSWCharString(*row.narrow);
    ASSERT_EQ(name, *row.wide);
    ASSERT_EQ(name, *row.native);
    ASSERT_EQ(dictionary.IdOf(name), row.id);
    ASSERT_EQ(dictionary.IdOf(name.lowerCased()), row.id);
    ASSERT_EQ(NameOf(dictionary, row.id), name);
  }
}

TEST(Dictionary, IdsGoByNameAndConstantsByStem) {
  // A constant's identifier does not tell its text: WP_ZQ_VERSION holds another name, and
  // WP_ZQ_RESULT_SIZE holds its own identifier.
  EXPECT_EQ(PropId::ZQ_VERSION, 535);
  EXPECT_STREQ(WP_ZQ_VERSION, "ZQ_PLUGIN_VERSION");
  EXPECT_EQ(PropId::ADM_FullName, 338);
  EXPECT_STREQ(WP_ADM_FullName, "2.FullName");
  EXPECT_STREQ(WP_ZQ_RESULT_SIZE, "WP_ZQ_RESULT_SIZE");
}

TEST(Dictionary, ComputesFamilyMembersAndPlaceholders) {
  const struct {
    const char16_t* name;
    int id;
    const char16_t* nameBack;
  } cases[] = {
      {u"ZQ_FILE", 369, u"ZQ_FILE"},
      {u"ZQ_FILE007", 0x02000007, u"ZQ_FILE7"},
      {u"ZQ_PROMPT0", 0x09000000, u"ZQ_PROMPT0"},
      {u"ZQ_CIPHER16777215", 0x0FFFFFFF, u"ZQ_CIPHER16777215"},
      {u"12", 0x0100000C, u"12"},
      {u"ZQ_SECURITYINFO2", 3219, u"ZQ_SECURITYINFO2"},
      {u"#3#", 3, u"ZQ_NAME"},
      {u"#5000#", 5000, u"#5000#"},
  };
  // A computed id has the family number above 24 bits of index: ZQ_FILE007 is family 2, index 7,
  // and loses its leading zeros on the way back. ZQ_SECURITYINFO2 ends in a digit yet has a fixed
  // id.
  PropertyNameMap dictionary;
  const CapturedLog log;
  for (const auto& [name, id, nameBack] : cases) {
    EXPECT_EQ(dictionary.IdOf(name), id);
    EXPECT_EQ(NameOf(dictionary, id), nameBack);
  }
  EXPECT_THAT(log.Traces(), testing::ElementsAre("Property 5000 is not found in std map"));
}

TEST(Dictionary, GivesAnyOtherNameTheNextDynamicId) {
  PropertyNameMap dictionary;
  int id = 0x10000000;
  // These miss the computed forms: the family prefix must match in case, and 16777216 is one more
  // than 24 bits can hold.
  for (const SWCharString name :
       {u"Foo", u"zq_file12", u"ZQ_FILE16777216", u"#16777216#", u"#x#", u"#", u"", u"é1"}) {
    EXPECT_EQ(dictionary.IdOf(name), ++id);
    EXPECT_EQ(NameOf(dictionary, id), name);
  }
  EXPECT_EQ(dictionary.IdOf(u"FOO"), 0x10000001);
  EXPECT_EQ(dictionary.IdOf(u"É1"), id);

  EXPECT_EQ(NameOf(dictionary, id + 1), u"<none>");
  EXPECT_EQ(NameOf(dictionary, 0x10000000), u"<none>");
  // The id picks the space as it is, and is masked only for the search.
  EXPECT_EQ(NameOf(dictionary, 0x30000001), u"Foo");
  // 0x80000003 is negative as an int, so it is sought among fixed ids as 3. 0x20000003 lies above
  // the dynamic base, so its 3 is sought there and not found.
  EXPECT_EQ(NameOf(dictionary, 0x80000003), u"ZQ_NAME");
  EXPECT_EQ(NameOf(dictionary, 0x20000003), u"<none>");
}

// The next two need a process in which the shared dictionary has not been used.
void InNewProcess(void (*test)()) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Failed expectations in the child do not reach the parent by themselves, so the exit code
  // carries them.
  EXPECT_EXIT((test(), std::exit(testing::Test::HasFailure())), testing::ExitedWithCode(0), "");
}

TEST(Dictionary, LivesUntilItsLastReferenceGoes) {
  InNewProcess([] {
    PropertyNameMap::Initialize();
    PropertyNameMap::Initialize();
    const int id = PropertyNameMap::Shared().IdOf(u"Foo");
    PropertyNameMap::Terminate();
    EXPECT_EQ(NameOf(PropertyNameMap::Shared(), id), u"Foo");

    PropertyNameMap::Terminate();
    // This call has no matching Initialize. The next use must still start again at a count of 1,
    // with the dynamic names gone.
    PropertyNameMap::Terminate();
    const CapturedLog log;
    EXPECT_EQ(NameOf(PropertyNameMap::Shared(), id), u"<none>");
    EXPECT_TRUE(log.Traced("InitializeStaticPropertyMap() - reference count: 1"));
  });
}

TEST(Dictionary, ThreadsThatRaceOnFirstUseAgreeOnIds) {
  InNewProcess([] {
    constexpr int kThreads = 6, kNames = 200;
    std::vector<std::vector<int>> ids(kThreads);
    std::latch start(kThreads);
    std::vector<std::jthread> threads;
    for (std::vector<int>& own : ids) {
      threads.emplace_back([&] {
        // The latch releases the threads together, so they compete for the first use of the shared
        // dictionary.
        start.arrive_and_wait();
        for (int i = 0; i < kNames; ++i) {
          const SWCharString name = SWCharString(u"name") << i;
          own.push_back(PropertyNameMap::Shared().IdOf(name));
          EXPECT_EQ(NameOf(PropertyNameMap::Shared(), own.back()), name);
          EXPECT_EQ(PropertyNameMap::Shared().IdOf(u"zq_id"), 2);
        }
      });
    }
    // Clearing joins the threads, which must happen before their vectors are read.
    threads.clear();
    EXPECT_THAT(ids, testing::Each(ids[0]));
    EXPECT_EQ(std::ssize(std::set(ids[0].begin(), ids[0].end())), kNames);
  });
}

}  // namespace
}  // namespace Veklibhelper500
