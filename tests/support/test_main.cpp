#include <gmock/gmock.h>

#include <optional>

#include "support/temp_registry.h"

namespace {

class RegistryPerTest : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { m_registry.emplace(); }
  void OnTestEnd(const testing::TestInfo&) override { m_registry.reset(); }

  std::optional<test_support::TempRegistry> m_registry;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new RegistryPerTest);
  return RUN_ALL_TESTS();
}
