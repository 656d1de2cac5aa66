#pragma once

// Makes GoogleTest show the library's strings and records as text.

#include <ostream>

#include "platform/base/log_sink.h"
#include "platform/base/string.h"

namespace Nimbra500 {

inline void PrintTo(const SAnsiString& text, std::ostream* out) {
  *out << '"' << text.view() << '"';
}

inline void PrintTo(const SWCharString& text, std::ostream* out) {
  PrintTo(SAnsiString() << text, &(*out << 'u'));
}

inline void PrintTo(const SWCharStringCI& text, std::ostream* out) {
  PrintTo(SWCharString(text), out);
}

inline void PrintTo(const LogRecord& record, std::ostream* out) {
  *out << ToLogLine(record).view();
}

}  // namespace Nimbra500
