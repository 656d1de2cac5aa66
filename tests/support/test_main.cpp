#include <gmock/gmock.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>

#include "platform/base/environment.h"
#include "platform/base/logger.h"
#include "support/own_process.h"
#include "support/temp_registry.h"

namespace {

using Variables = std::map<std::string, std::string>;

Variables Environment() {
  Variables variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    variables.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return variables;
}

// Sets back the variables that a test changed, so that options it gave its own servers through the
// environment reach no later test of the same program.
void Restore(const Variables& before) {
  const auto put = [](const std::string& name, const std::string& value) {
    Nimbra500::SEnv::PutEnv(Nimbra500::ToSWCharString(name + '=' + value));
  };
  const Variables after = Environment();
  for (const auto& [name, value] : after) {
    if (!before.contains(name)) put(name, "");
  }
  for (const auto& [name, value] : before) {
    const auto now = after.find(name);
    if (now == after.end() || now->second != value) put(name, value);
  }
}

// Each test has an empty registry, the environment as it was before the test, and no log context
// on the thread that runs it.
class FreshStatePerTest : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    m_registry.emplace();
    m_environment = Environment();
    Nimbra500::SLogger::SetLogContext({});
  }

  void OnTestEnd(const testing::TestInfo&) override {
    Restore(m_environment);
    m_registry.reset();
  }

  std::optional<test_support::TempRegistry> m_registry;
  Variables m_environment;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new FreshStatePerTest);
  return test_support::RunAllTestsApart(argv[0]);
}
