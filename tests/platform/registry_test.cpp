/*
 * Checks a registry kept in text files: names, values, hand-written content, permissions,
 * concurrent writers and the list of SOCKS servers. Tests write through key objects, or put raw
 * text in a key's file, and then read back through a key or from the file itself.
 */
#include "platform/base/registry.h"

#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/base/environment.h"
#include "support/child_process.h"
#include "support/printers.h"
#include "support/wait.h"

namespace Nimbra500 {
namespace {

namespace fs = std::filesystem;
using test_support::Fork;

// Creates the key's folders first, because an output stream makes a file but no directories, and
// would fail silently here.
void WriteByHand(const Registry& key, std::string_view content) {
  const fs::path path = key.FilePath().view();
  fs::create_directories(path.parent_path());
  std::ofstream(path) << content;
}

TEST(Registry, NamesIgnoreCaseAndHivesAreApart) {
  ASSERT_TRUE(OptionsRegistry().WriteValue(u"Name", u"machine"));
  ASSERT_TRUE(UserCompanyRegistry(u"Enterprise/Options").WriteValue(u"Name", u"user"));

  // Case and the kind of slash do not matter, so this is the key that OptionsRegistry wrote above.
  const CompanyRegistry key(u"ENTERPRISE\\options");
  EXPECT_EQ(key.ReadValue(u"NAME"), u"machine");
  ASSERT_TRUE(key.WriteValue(u"name", u""));
  EXPECT_EQ(key.EnumerateValues().size(), 1u);
  // The fallback is for absent values only; one that is present but empty comes back empty.
  EXPECT_EQ(key.ReadValue(u"Name", u"fallback"), u"");
  ASSERT_TRUE(key.DeleteValue(u"nAmE"));
  EXPECT_EQ(key.ReadValue(u"Name", u"fallback"), u"fallback");
  EXPECT_EQ(UserCompanyRegistry(u"enterprise\\options").ReadValue(u"name"), u"user");
}

TEST(Registry, AnyTextComesBackAsNameAndAsData) {
  // These would break a plain "name = data" line: separators, comment signs, outer blanks, line
  // ends, a NUL and an unpaired surrogate. "50%41" must not come back as "50A".
  const SWCharString texts[] = {u"a=b",         u"# x",
                                u" both ends ", u"two\nlines = 1\r",
                                u"50%41",       u"C:\\\u00e9\U0001F600",
                                u"\xD800",      SWCharString(u"a\0b", 3)};
  const OptionsRegistry key;
  for (const SWCharString& text : texts) ASSERT_TRUE(key.WriteValue(text, text));

  const auto values = key.EnumerateValues();
  ASSERT_EQ(values.size(), std::size(texts));
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i].name, texts[i]);
    EXPECT_EQ(values[i].data, texts[i]);
  }
}

TEST(Registry, KeepsWhatAnOperatorWrote) {
  const OptionsRegistry key;
  WriteByHand(key, "# Port = 1\r\n  Port=  6400 \r\n\xff\xfe junk\nShare = 50%\nCaf\xc3\xa9 = x");
  EXPECT_EQ(key.ReadValue(u"Port"), u"6400");
  EXPECT_EQ(key.ReadValue(u"Share"), u"50%");
  EXPECT_EQ(key.ReadValue(u"caf\u00c9"), u"x");

  // Only the line of the changed value is rewritten. The comment, the unreadable line and the
  // other values keep their bytes, and the last line gains its missing line end.
  ASSERT_TRUE(key.WriteValue(u"Port", u"host:1"));
  std::ifstream file(key.FilePath().c_str());
  EXPECT_EQ(std::string(std::istreambuf_iterator(file), {}),
            "# Port = 1\r\nPort = host:1\n\xff\xfe junk\nShare = 50%\nCaf\xc3\xa9 = x\n");
}

TEST(Registry, AWriteKeepsTheFilesPermissionsWhateverTheWritersMask) {
  const OptionsRegistry key;
  WriteByHand(key, "");
  // The masks would take bits away from a newly created file: 0640 under 077 leaves 0600, and 0664
  // under 022 leaves 0644.
  for (const auto& [mode, mask] : {std::pair(0600, 0), {0640, 077}, {0664, 022}}) {
    fs::permissions(key.FilePath().view(), fs::perms(mode));
    const mode_t usualMask = umask(mask);
    EXPECT_TRUE(key.WriteValue(u"mode", SWCharString() << mode));
    // The mask belongs to the whole process, so it is put back before the next step.
    umask(usualMask);
    EXPECT_EQ(fs::status(key.FilePath().view()).permissions(), fs::perms(mode));
  }
}

TEST(Registry, NoKeyLeadsOutOfTheRootAndAFailedWriteSaysSo) {
  EXPECT_FALSE(CompanyRegistry(u"../../x").FilePath().contains(".."));

  // No file can be created below /dev/null, as it is not a directory.
  SEnv::PutEnv(u"VEK_MACHINE_REGISTRY=/dev/null");
  EXPECT_FALSE(OptionsRegistry().WriteValue(u"a", u"b"));
  EXPECT_EQ(OptionsRegistry().ReadValue(u"a", u"fallback"), u"fallback");
}

TEST(Registry, RivalAndKilledWritersLoseNothing) {
  constexpr int kEach = 15;
  const OptionsRegistry key;
  const pid_t victim = Fork([&] {
    for (int i = 0;; ++i) key.WriteValue(u"victim", SWCharString() << i);
  });
  std::vector<pid_t> rivals;
  for (const char16_t* name : {u"a", u"b"}) {
    rivals.push_back(Fork([&] {
      for (int i = 0; i < kEach; ++i) key.WriteValue(SWCharString(name) << i, u"kept");
    }));
  }
  // The victim must have written at least once before it is killed, or its value might be missing
  // from the count below.
  EXPECT_TRUE(test_support::WaitUntil([&] { return !key.ReadValue(u"victim").empty(); }));
  kill(victim, SIGKILL);
  waitpid(victim, nullptr, 0);
  for (const pid_t rival : rivals) waitpid(rival, nullptr, 0);

  // Whatever the killed writer left behind must not block the next one.
  EXPECT_TRUE(key.WriteValue(u"after", u"kept"));
  // Two rivals with 15 names each, plus "victim" and "after", make 32.
  EXPECT_EQ(key.EnumerateValues().size(), 2u * kEach + 2);
}

TEST(Registry, ReadsTheSocksChainUpToItsFirstGap) {
  WriteByHand(EnterpriseRegistry(u"SocksServers/1"), "Host = a\nUser = u\nPassword = p");
  WriteByHand(EnterpriseRegistry(u"SocksServers/2"), "Host = b\nVersion = four\nPort = 9");
  WriteByHand(EnterpriseRegistry(u"SocksServers/4"), "Host = d");
  // A missing version gives 5 and a missing port 1080, while the unreadable version "four" gives
  // 0. Server 4 is not reached because there is no server 3.
  EXPECT_THAT(SocksServerRegistry().ReadServers(),
              testing::ElementsAre(testing::FieldsAre(5u, u"a", 1080, true, u"u", u"p"),
                                   testing::FieldsAre(0u, u"b", 9, false, u"", u"")));
}

}  // namespace
}  // namespace Nimbra500
