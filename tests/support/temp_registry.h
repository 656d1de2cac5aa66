#pragma once

#include "support/temp_folder.h"

namespace test_support {

// Gives this process, and the programs that it starts, an empty registry for as long as it lives.
// Every test has one already. Make it before any thread starts.
class TempRegistry {
 public:
  TempRegistry();

 private:
  TempFolder m_folder;
};

}  // namespace test_support
