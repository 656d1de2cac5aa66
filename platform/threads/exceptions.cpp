#include "platform/threads/exceptions.h"

namespace Uvo1001206 {

JTCException::~JTCException() = default;

}  // namespace Uvo1001206
