#include <gmock/gmock.h>

#include <filesystem>

#include "support/child_process.h"
#include "support/temp_folder.h"

namespace {

TEST(Compiler, RefusesWhatItCannotMapWithFileAndLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"typedef long Grid[2];", "an array"},
      {"typedef sequence<string<4> > Brief;", "a bounded string or sequence"},
      {"struct S { wchar c; };", "the type wchar"},
      {"struct S { long class; };", "the C++ keyword 'class' as a name"},
      {"interface I { void f(inout long n); };", "an inout parameter"},
      {"interface I { attribute long n; };", "an attribute that is not readonly"},
      {"valuetype V { public long n; };", "a value type"},
  };
  for (const auto& [declaration, fault] : cases) {
    const test_support::TempFolder folder;
    const std::string file =
        folder.Write("M.idl", std::string("module M {\n") + declaration + "\n};\n");
    test_support::ChildProcess compiler(
        "sh",
        {"-c", "exec \"$@\" 2>&1", "sh", OMNIIDL, "-p", IDL_BACK_END, "-bvekcxx", "-Wbstubs", "-C",
         folder.Path(), file},
        {{"PYTHONDONTWRITEBYTECODE", "1"}});
    EXPECT_EQ(compiler.ReadLine(), file + ":2: error: " + fault + " is not supported");
    EXPECT_EQ(compiler.Wait(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder.PathOf("M.h")));
  }
}

}  // namespace
