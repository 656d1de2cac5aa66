#include "veklibhelper/temporaryfiles.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "platform/base/environment.h"
#include "support/captured_log.h"
#include "support/temp_folder.h"

namespace {

using namespace Nimbra500;
using namespace Veklibhelper500;
using testing::StartsWith;

// Reaches what the one instance of a process would otherwise settle for good.
struct Fresh : TemporaryFiles {
  using TemporaryFiles::GetFrameworkRootTempDirectory;
  using TemporaryFiles::InitializeHelper;
};

TEST(TemporaryFiles, TheRootComesFromTheRegistryBeforeTheSystem) {
  const CapturedLog log;
  const SWCharString usual = SEnv::GetEnv(u"TMPDIR");
  SEnv::PutEnv(u"TMPDIR=/dev");
  EXPECT_EQ(Fresh::GetFrameworkRootTempDirectory(), u"/dev/");
  SEnv::PutEnv(u"TMPDIR=/dev/null/missing");
  EXPECT_EQ(Fresh::GetFrameworkRootTempDirectory(), u"/");
  EXPECT_TRUE(log.Asserted("Unable to retrieve Temp directory root"));
  SEnv::PutEnv(SWCharString(u"TMPDIR=") + usual);

  OptionsRegistry().WriteValue(u"PardelDirectory", u"/opt/install");
  EXPECT_EQ(Fresh::GetFrameworkRootTempDirectory(), u"/opt/install/Data/");
  for (const char16_t* root : {u"/scratch", u"/scratch/", u"/scratch\\"}) {
    EnterpriseRegistry(u"InstallRoot").WriteValue(u"TempFiles", root);
    EXPECT_EQ(Fresh::GetFrameworkRootTempDirectory(), u"/scratch/");
  }
}

TEST(TemporaryFiles, TheFolderIsNamedAfterHostAndServer) {
  InstallRootRegistry().WriteValue(u"TempFiles", u"/t");
  const auto folder = [](const char16_t* server, const char16_t* host) {
    return Fresh::InitializeHelper(server, host).GetServerTempDirectory();
  };
  EXPECT_EQ(folder(u"cache", u"my-host:6400"), u"/t/my-host_6400/cache/");
  EXPECT_EQ(folder(u"cache/", u"a:b:c"), u"/t/a_b:c/cache/");
  EXPECT_EQ(folder(u"", u""), SWCharString(u"/t/localhost/") << getpid() << '/');
}

TEST(TemporaryFiles, NamesFilesButMakesNoFolder) {
  const test_support::TempFolder root;
  InstallRootRegistry().WriteValue(u"TempFiles", ToSWCharString(root.Path()));
  const TemporaryFiles files = Fresh::InitializeHelper(u"s", u"h");
  try {
    files.GetUniqueFileName(u"job", u"txt", u"\\logs", true, 3);
    ADD_FAILURE() << "the folder does not exist";
  } catch (const TemporaryFilesException& error) {
    EXPECT_THAT(ToSAnsiString(error.toString()).c_str(), StartsWith(root.PathOf("h/s/logs/job")));
  }
  EXPECT_TRUE(std::filesystem::is_empty(root.Path()));

  std::filesystem::create_directories(root.PathOf("h/s"));
  const SAnsiString path = ToSAnsiString(files.GetUniqueFileName(u"job", u"txt", u"", true, 3));
  EXPECT_THAT(path.c_str(), StartsWith(root.PathOf("h/s/job")));
  EXPECT_TRUE(std::filesystem::exists(path.view()));
}

TEST(TemporaryFiles, TheFirstInitializationHolds) {
  try {
    TemporaryFiles::GetInstance();
    ADD_FAILURE() << "there is no instance yet";
  } catch (const SFileSysException& error) {
    EXPECT_EQ(error.toString(), u"TemporaryFiles has not been initialized");
  }

  const auto initialize = [](const char16_t* server) {
    return TemporaryFiles::Initialize(server, u"h").GetServerTempDirectory();
  };
  auto rival = std::async(std::launch::async, initialize, u"one");
  const SWCharString folder = initialize(u"two");
  EXPECT_EQ(rival.get(), folder);
  EXPECT_EQ(initialize(u"three"), folder);
  EXPECT_EQ(TemporaryFiles::GetInstance().GetServerTempDirectory(), folder);
}

}  // namespace
