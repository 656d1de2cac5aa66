/*
 * Turns traces, failed assertions and events into records and delivers them to the installed sink
 * or, without one, to the trace file and standard error. The reporting functions each hand
 * `Report` a lambda that builds the record; `Report` runs it at once, contains its exceptions and
 * passes the result to `Deliver`. Sink and file path share one mutex, while the flags read on hot
 * paths are atomics.
 */
#include "platform/base/trace.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/base/log_sink.h"
#include "platform/base/logger.h"
#include "platform/base/mutex.h"
#include "platform/base/resources.h"

namespace Nimbra500 {

// Starts in step with the threshold below. Constant initialization lets code in other files'
// static initializers test it before this file's own have run.
constinit std::atomic<bool> g_traceIsOff = true;

namespace {

using Kind = LogRecord::Kind;

constinit std::atomic<std::int32_t> g_traceThreshold = kTraceNothing;
constinit std::atomic<bool> g_assertionsEnabled = true;

struct Destinations {
  Mutex mutex;
  std::shared_ptr<LogSink> sink VEK_GUARDED_BY(mutex);
  SAnsiString traceFile VEK_GUARDED_BY(mutex);
};

// Never destroyed: static destructors and late threads report too.
Destinations& TheDestinations() {
  static auto* const destinations = new Destinations;
  return *destinations;
}

SAnsiString TimeStamp() {
  using namespace std::chrono;
  const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // 1,700,000,000,123 ms splits into 1,700,000,000 whole seconds and 123 ms, which `strftime`
  // cannot print.
  const std::time_t wholeSeconds = now / 1000;
  std::tm utc;
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", gmtime_r(&wholeSeconds, &utc));
  return FormatText("%s.%03dZ", text, now % 1000);
}

// Opens the file for each line, so that an operator may move or delete it at any time.
bool AppendToFile(const SAnsiString& path, const SAnsiString& line) {
  // "a" puts each line at the end of the file; "e" keeps the descriptor from programs that this
  // process executes.
  std::FILE* const file = path.empty() ? nullptr : std::fopen(path.c_str(), "ae");
  if (!file) return false;
  const bool written = std::fputs(line.c_str(), file) >= 0;
  // Closing flushes the buffer, so a full disk may show only here. It comes first in the condition
  // so that a failed write still closes the file.
  return std::fclose(file) == 0 && written;
}

void WriteToStandardPlaces(const LogRecord& record, const SAnsiString& traceFile) {
  const SAnsiString line = TimeStamp() << ' ' << ToLogLine(record) << '\n';
  // Events skip the file and go to standard error. A trace goes there only if the file did not
  // take it, an assertion in either case.
  const bool inFile = record.kind != Kind::kEvent && AppendToFile(traceFile, line);
  if (!inFile || record.kind != Kind::kTrace) std::fputs(line.c_str(), stderr);
}

void Deliver(LogRecord record) {
  record.context << SLogger::GetLogContext();

  Destinations& destinations = TheDestinations();
  std::unique_lock lock(destinations.mutex);
  const std::shared_ptr<LogSink> sink = destinations.sink;
  const SAnsiString traceFile = destinations.traceFile;
  // The sink is written to without the lock, so it may itself report or replace the sink. The
  // copied pointer keeps it alive meanwhile, which also means that a sink just replaced can still
  // be receiving a record.
  lock.unlock();

  if (sink) {
    sink->Write(record);
  } else {
    WriteToStandardPlaces(record, traceFile);
  }
}

void Report(auto makeRecord) noexcept {
  // Callers trace a failed system call and then read its error.
  const int savedErrno = errno;
  try {
    // The record is built inside the `try` as well, since formatting can throw and this function
    // is `noexcept`.
    Deliver(makeRecord());
  } catch (...) {
    // Reports come from destructors and handlers, and there is nowhere left to tell of this one.
  }
  errno = savedErrno;
}

SAnsiString ToText(TraceMessage message) {
  if (message.size() == 0) return {};
  const SAnsiString format = message.begin()->ToString();
  return message.size() == 1 ? format : FillPlaceholders(format, std::span(message).subspan(1));
}

SAnsiString Heading(const LogRecord& record) {
  if (record.kind == Kind::kTrace) return FormatText("trace %1(%2)", record.source, record.line);
  if (record.kind == Kind::kAssertion) {
    return FormatText("assertion %1(%2) [%3]", record.source, record.line, record.expression);
  }
  // Levels below 2, and not just 0, read as "error".
  const char* const level = record.level >= kLogInformation ? "information"
                            : record.level == kLogWarning   ? "warning"
                                                            : "error";
  return FormatText("%1 %2 (category %3)", level, record.messageId, record.category);
}

}  // namespace

bool ShouldTrace_slowpath(std::int32_t level) {
  const std::int32_t threshold = g_traceThreshold.load(std::memory_order_relaxed);
  // The flag and the threshold are separate atomics, so a thread can get past the flag while
  // tracing is being turned off; hence the test for `kTraceNothing` here. A level equal to the
  // threshold passes.
  return threshold != kTraceNothing && level >= threshold;
}

bool ShouldAssert() { return g_assertionsEnabled.load(std::memory_order_relaxed); }

void STraceMsg(std::int32_t level, const char* source, std::int32_t line,
               TraceMessage message) noexcept {
  // Capturing by reference is enough, because `Report` calls the lambda before it returns.
  Report([&] { return LogRecord{Kind::kTrace, ToText(message), level, source, line}; });
}

void ReportAssertion(const char* source, std::int32_t line, const char* expression,
                     TraceMessage message) noexcept {
  // This silences only the report: `SAssert` returns false regardless.
  if (!ShouldAssert()) return;
  Report([&] { return LogRecord{Kind::kAssertion, ToText(message), 0, source, line, expression}; });
}

void ReportEvent(std::int32_t level, std::int32_t category, std::uint32_t messageId,
                 std::initializer_list<STraceParameter> arguments) noexcept {
  Report([&] {
    // The text is looked up and filled inside the lambda, so that an exception from either ends in
    // `Report`.
    SResString text(messageId);
    for (const STraceParameter& argument : arguments) text << argument;
    return LogRecord{.kind = Kind::kEvent,
                     .message = SAnsiString() << text.str(),
                     .level = level,
                     .category = category,
                     .messageId = messageId};
  });
}

LogSink::~LogSink() = default;

std::shared_ptr<LogSink> SetLogSink(std::shared_ptr<LogSink> sink) {
  const std::lock_guard lock(TheDestinations().mutex);
  // The former sink goes back to the caller, so its destructor does not run under the lock. A null
  // `sink` brings back the file and standard error.
  return std::exchange(TheDestinations().sink, std::move(sink));
}

std::int32_t SetTraceThreshold(std::int32_t lowestLevel) {
  // The lock keeps the flag in step with the threshold.
  const std::lock_guard lock(TheDestinations().mutex);
  g_traceIsOff = lowestLevel == kTraceNothing;
  return g_traceThreshold.exchange(lowestLevel);
}

std::int32_t GetTraceThreshold() { return g_traceThreshold; }

void SetTraceFile(const SAnsiString& path) {
  const std::lock_guard lock(TheDestinations().mutex);
  // An empty path means no file, and traces then go to standard error.
  TheDestinations().traceFile = path;
}

SAnsiString TraceFileInUse() {
  const std::lock_guard lock(TheDestinations().mutex);
  // While a sink is installed it gets the records and the file is not written.
  return TheDestinations().sink ? SAnsiString() : TheDestinations().traceFile;
}

void EnableAssertions(bool enabled) { g_assertionsEnabled = enabled; }

SAnsiString ToLogLine(const LogRecord& record) {
  SAnsiString text = Heading(record);
  if (!record.context.empty()) text << " {" << record.context << '}';
  text << ": " << record.message;

  SAnsiString line;
  // Trimming first drops a message's final line break, which would otherwise show as an escape.
  // Breaks inside are escaped, keeping each record on one line.
  for (const char c : Trim(text)) {
    if (c == '\n') {
      line << "\\n";
    } else if (static_cast<unsigned char>(c) < ' ') {
      line << FormatText("\\x%02x", +c);
    } else {
      line << c;
    }
  }
  return line;
}

}  // namespace Nimbra500
