#include "vekframework/core/framework_errors.h"

#include "vekframework/VEKFrameworkException.h"

namespace Veklibhelper500 {

void ThrowOutOfMemory() {
  throw VEKFrameworkException(VEKFrameworkException::OUT_OF_MEMORY, u"Out of memory",
                              FrameworkText::kOutOfMemory);
}

void ThrowInvalidPort(const char16_t* dxn) {
  throw VEKFrameworkException(VEKFrameworkException::INVALID_PORT, u"Invalid dxn port number",
                              FrameworkText::kInvalidPort, dxn);
}

void ThrowNoIOR(const char16_t* dxn) {
  throw VEKFrameworkException(VEKFrameworkException::IOR_FAILURE, u"Failed to get IOR",
                              FrameworkText::kServerNotFound, dxn);
}

}  // namespace Veklibhelper500
