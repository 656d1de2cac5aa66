#pragma once

#include "platform/broker/type_code.h"

namespace broker {

// Copies one value of `type`, giving it the byte order and padding of its new place. Raises
// CORBA_MARSHAL for a value that is malformed or nested too deeply.
void Transcode(const CORBA_TypeCode& type, OBInput& in, OBOutput& out);

}  // namespace broker
