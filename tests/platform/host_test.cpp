// What a host program gives the library: its arguments, environment, files and modules.

#include <gmock/gmock.h>

#include <filesystem>

#include "platform/base/command_line.h"
#include "platform/base/environment.h"
#include "platform/base/file_system.h"
#include "platform/base/shared_library.h"
#include "support/printers.h"
#include "support/temp_folder.h"

namespace Nimbra500 {
namespace {

// Names match whatever their case, and the last of several wins, so "-name 1 -name 2" gives "2". A
// dash before a letter starts the next option and leaves "-name" with an empty value, while "-5"
// and a quoted "-a b" count as values. A quoted "-name" is no option.
TEST(CommandLine, FindsOptions) {
  const struct {
    const char16_t* line;
    const char16_t* value;  // Of "name"; null when it is absent.
  } cases[] = {
      {u"stray -NAME one two", u"one"},
      {u"-name -other x", u""},
      {u"-other x\t-name", u""},
      {u"-name -5", u"-5"},
      {u"-name \"-a b\" c", u"-a b"},
      {u"-name a\" \"b", u"a b"},
      {u"-name \"\" x", u""},
      {u"-name \"open end", u"open end"},
      {u"-name 1 -name 2", u"2"},
      {u"name x -names y \"-name\" z", nullptr},
      {u"", nullptr},
  };
  for (const auto& [line, expected] : cases) {
    // The marker tells an empty value from none: a failed Lookup must leave its output as it was.
    SWCharString value = u"untouched";
    EXPECT_EQ(CParamLineArgs(line).Lookup(u"Name", value), expected != nullptr);
    EXPECT_EQ(value, SWCharString(expected ? expected : u"untouched"));
  }
}

// The program's own name, argv[0], is skipped. Each later argument is one whole value, so its
// blanks and quotes stay, and its bytes are read as UTF-8: C3 A9 becomes U+00E9.
TEST(CommandLine, TakesMainsArgumentsAsTheyAre) {
  const char* const argv[] = {"-program", "-dir", "a \"b\" \xc3\xa9"};
  const CParamLineArgs args(3, argv);
  SWCharString value;
  EXPECT_FALSE(args.Lookup(u"program"));
  EXPECT_TRUE(args.Lookup(u"dir", value));
  EXPECT_EQ(value, u"a \"b\" \u00e9");
}

TEST(Environment, SetsAndRemoves) {
  // Only the first equals sign separates name from value, so the later one and the leading blank
  // belong to the value.
  EXPECT_TRUE(SEnv::PutEnv(u"VEK_TEST_VARIABLE= -Da=\u00e9"));
  EXPECT_EQ(SEnv::GetEnv(u"VEK_TEST_VARIABLE"), u" -Da=\u00e9");
  EXPECT_TRUE(SEnv::PutEnv(u"VEK_TEST_VARIABLE="));
  // The C library returns null only for a variable that is not set, which proves that an empty
  // value removes it rather than storing an empty text.
  EXPECT_EQ(std::getenv("VEK_TEST_VARIABLE"), nullptr);
  EXPECT_FALSE(SEnv::PutEnv(u"=x"));
  EXPECT_FALSE(SEnv::PutEnv(u"x"));
}

TEST(FileSystem, MakesUniqueNames) {
  const test_support::TempFolder temp;
  const SWCharString folder = ToSWCharString(temp.Path());
  // The flag decides whether the file is also created. The two calls differ too in the slash after
  // the folder and the dot before the extension, yet must give names of one form.
  const SWCharString made = SFileSys::getUniqueFilename(folder, u"job", u"tmp", true, 0);
  const SWCharString named = SFileSys::getUniqueFilename(folder + u'/', u"job", u".tmp", false, 0);

  EXPECT_NE(made, named);
  for (const SWCharString& path : {made, named}) {
    EXPECT_THAT(ToSAnsiString(path.substr(folder.size())).c_str(),
                testing::MatchesRegex("/job[0-9a-z]+\\.tmp"));
    EXPECT_EQ(std::filesystem::exists(path.view()), path == made);
  }
  EXPECT_THROW(SFileSys::getUniqueFilename(folder + u"/absent", u"", u"", true, 3),
               SFileSysException);
}

TEST(FileSystem, ReadsATextFileOrSaysWhyNot) {
  const test_support::TempFolder temp;
  const SWCharString folder = ToSWCharString(temp.Path());
  // The leading byte order mark is dropped on reading, and the line ends stay.
  temp.Write("text", "\uFEFFé\nb\n");
  // The byte FF occurs nowhere in UTF-8, so this file cannot be read as text.
  temp.Write("binary", "\xFF");

  EXPECT_EQ(SFile::readString(MakePath(folder, u"text")), u"é\nb\n");
  EXPECT_EQ(MakePath({}, u"text"), u"text");
  for (const char16_t* name : {u"absent", u"binary", u""}) {
    EXPECT_THROW(SFile::readString(MakePath(folder, name)), SFileException);
  }
}

TEST(SharedLibrary, FindsFunctionsAndReportsWhatIsMissing) {
  CSharedLibrary library;
  // Nothing is loaded yet, so even a C library function that the process already has must not be
  // found.
  EXPECT_THROW(library.GetFunction<int(int)>("abs"), CSharedLibraryException);
  EXPECT_THROW(library.LoadLibraryW(u""), CSharedLibraryException);
  EXPECT_THROW(library.LoadLibraryW(u"libabsent.so"), CSharedLibraryException);
  EXPECT_FALSE(library.IsLoaded());

  library.LoadLibraryW(CSharedLibrary::DllName2FileName(u"vek_base"));
  EXPECT_EQ(library.GetFunction<int(int)>("abs")(-2), 2);
  EXPECT_THROW(library.GetFunction<void()>("absent"), CSharedLibraryException);
}

}  // namespace
}  // namespace Nimbra500
