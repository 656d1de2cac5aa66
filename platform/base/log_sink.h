#pragma once

// Where traces, assertions and events go. Until told otherwise, assertions and events go to
// standard error and nothing is traced. Any thread may change these settings.

#include <cstdint>
#include <limits>
#include <memory>

#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Nimbra500 {

struct LogRecord {
  enum class Kind { kTrace, kAssertion, kEvent };

  Kind kind;
  SAnsiString message;  // With its placeholders filled.
  std::int32_t level = 0;

  // Of a trace or an assertion.
  SAnsiString source{};
  std::int32_t line = 0;
  SAnsiString expression{};

  // Of an event.
  std::int32_t category = 0;
  std::uint32_t messageId = 0;

  SAnsiString context{};  // The reporting thread's (see `SLogger`).
};

class VEK_API LogSink {
 public:
  virtual ~LogSink();

  // Called by the reporting thread, so by several at once and under any of the library's locks. It
  // must not report in turn. What it throws is dropped.
  virtual void Write(const LogRecord& record) = 0;
};

// Sends everything to `sink`, or to the standard places for null. Returns the previous sink, which
// may still be finishing a record.
VEK_API std::shared_ptr<LogSink> SetLogSink(std::shared_ptr<LogSink> sink);

inline constexpr std::int32_t kTraceEverything = 0;
inline constexpr std::int32_t kTraceNothing = std::numeric_limits<std::int32_t>::max();

// Lets through the traces of `lowestLevel` and above. Returns the previous threshold.
VEK_API std::int32_t SetTraceThreshold(std::int32_t lowestLevel);
VEK_API std::int32_t GetTraceThreshold();

// While no sink is set, traces are appended to this file, and assertions are copied there. It is
// created by the first of them. With no path, or one that cannot be opened, they go to standard
// error.
VEK_API void SetTraceFile(const SAnsiString& path);

// The path that traces go to now: empty if none is set, and while a sink takes them.
VEK_API SAnsiString TraceFileInUse();

VEK_API void EnableAssertions(bool enabled);

// The record as one line of text, without a line end. Control characters are escaped, so that a
// peer's text cannot pose as a further record.
VEK_API SAnsiString ToLogLine(const LogRecord& record);

}  // namespace Nimbra500
