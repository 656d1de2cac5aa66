#pragma once

// Traces, assertions and the event log. Any thread may report, at any time from load to exit; where
// the reports go is decided in log_sink.h.
//
// The macros report under the name `kTraceSource`, which a source file defines once and inline code
// in a header defines within its function:
//
//   constexpr char kTraceSource[] = "wireob";
//
// A message is a format of either width and its arguments (see `FillPlaceholders`). A text that
// comes without arguments is reported as it stands.

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "platform/base/export.h"
#include "platform/base/format.h"

// VEK_TRACE("bound %1 on port %2", name, port);
//
// Traces at level 0. While tracing is off it tests one flag and evaluates no argument.
#define VEK_TRACE(...)                                                  \
  do {                                                                  \
    if (::Nimbra500::ShouldTrace(0)) [[unlikely]]                       \
      ::Nimbra500::STraceMsg(0, kTraceSource, __LINE__, {__VA_ARGS__}); \
  } while (false)

// VEK_ASSERT(count > 0);
// VEK_ASSERT(false, "no such key: %1", key);
// if (!VEK_ASSERT(bag, ReportedAs("pBag != NULL"), "no bag for %1", name)) return false;
//
// Reports a false condition and goes on. The condition is always evaluated and is the macro's
// value; the message is evaluated only on failure.
#define VEK_ASSERT(condition, ...) \
  (static_cast<bool>(condition) || \
   ::Nimbra500::SAssert(kTraceSource, __LINE__, #condition __VA_OPT__(, ) __VA_ARGS__))

namespace Nimbra500 {

// A format followed by its arguments, or nothing.
using TraceMessage = std::initializer_list<STraceParameter>;

VEK_API extern std::atomic<bool> g_traceIsOff;
VEK_API bool ShouldTrace_slowpath(std::int32_t level);

inline bool ShouldTrace(std::int32_t level) {
  return !g_traceIsOff.load(std::memory_order_relaxed) && ShouldTrace_slowpath(level);
}

// Writes a trace, without asking `ShouldTrace`.
[[gnu::cold]] VEK_API void STraceMsg(std::int32_t level, const char* source, std::int32_t line,
                                     TraceMessage message) noexcept;

// The text that an assertion shows in place of its condition.
struct ReportedAs {
  constexpr explicit ReportedAs(const char* text) : expression(text) {}
  const char* expression;
};

VEK_API bool ShouldAssert();

[[gnu::cold]] VEK_API void ReportAssertion(const char* source, std::int32_t line,
                                           const char* expression, TraceMessage message) noexcept;

// Reports a failed assertion if `ShouldAssert`, and returns false.
template <class... Message>
bool SAssert(const char* source, std::int32_t line, const char* expression,
             const Message&... message) {
  ReportAssertion(source, line, expression, {message...});
  return false;
}

template <class... Message>
bool SAssert(const char* source, std::int32_t line, const char*, ReportedAs shown,
             const Message&... message) {
  return SAssert(source, line, shown.expression, message...);
}

// The levels of the event log.
inline constexpr std::int32_t kLogError = 0;
inline constexpr std::int32_t kLogWarning = 2;
inline constexpr std::int32_t kLogInformation = 3;

VEK_API void ReportEvent(std::int32_t level, std::int32_t category, std::uint32_t messageId,
                         std::initializer_list<STraceParameter> arguments) noexcept;

// Writes the resource text `messageId`, filled with the arguments, to the event log.
template <class... Args>
void SLog(std::int32_t level, std::int32_t category, std::uint32_t messageId,
          const Args&... arguments) {
  ReportEvent(level, category, messageId, {arguments...});
}

}  // namespace Nimbra500
