#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/log_sink.h"
#include "support/printers.h"

// While it lives, turns tracing on and collects what every thread traces, asserts and logs.
class CapturedLog {
 public:
  using Record = Nimbra500::LogRecord;
  using Kind = Record::Kind;

  explicit CapturedLog(std::int32_t traceThreshold = Nimbra500::kTraceEverything);
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  ~CapturedLog();

  std::vector<Record> Records(Kind kind) const;

  // The messages, in order, for GoogleMock's string matchers.
  std::vector<std::string> Traces() const { return Messages(Kind::kTrace); }
  std::vector<std::string> Assertions() const { return Messages(Kind::kAssertion); }
  std::vector<std::string> Events() const { return Messages(Kind::kEvent); }

  // Whether `part` occurs in a message, or in an assertion's expression.
  bool Traced(std::string_view part) const { return Count(Kind::kTrace, part) > 0; }
  bool Asserted(std::string_view part) const { return Count(Kind::kAssertion, part) > 0; }
  bool Logged(std::string_view part) const { return Count(Kind::kEvent, part) > 0; }
  std::size_t Count(Kind kind, std::string_view part = {}) const;

  // Waits until `count` such records have come from other threads; false after a minute.
  [[nodiscard]] bool WaitFor(Kind kind, std::string_view part, std::size_t count = 1) const;

  void Clear();

 private:
  struct Sink;

  std::vector<std::string> Messages(Kind kind) const;

  std::shared_ptr<Sink> m_sink;
  std::shared_ptr<Nimbra500::LogSink> m_previousSink;
  std::int32_t m_previousThreshold;
};
