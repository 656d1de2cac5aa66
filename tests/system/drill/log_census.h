#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/log_sink.h"

namespace drill {

// The texts that an operator may see in the log during a fail-over, each for assertions or for
// events. In a text, %1 to %9 stand for any text. An assertion's text may also be its expression.
class ExpectedTexts {
 public:
  // Reads the first cell in double quotes or backticks of each table row in a Markdown file; the
  // row is an assertion's if its first cell says "assertion". "file#heading" takes only the tables
  // of the section under that heading.
  static ExpectedTexts Read(const std::string& place);

  // The expected text of that kind that `text` is, placeholders aside, or nothing.
  const std::string* Match(const std::string& text, bool isAssertion) const;

  bool empty() const { return m_texts.empty(); }

 private:
  struct Expected {
    std::string text;
    bool isAssertion;
  };

  std::vector<Expected> m_texts;
};

// Counts the assertions and the error events by text, and shows the first of each on standard
// error. Traces go to the file that was chosen for them before.
class LogCensus : public Nimbra500::LogSink {
 public:
  struct Count {
    std::int64_t times = 0;
    bool isExpected = false;
  };

  LogCensus(ExpectedTexts expected, const std::string& traceFile);

  void Write(const Nimbra500::LogRecord& record) override;

  // By expected text, or by the whole text for one that is not expected.
  std::map<std::string, Count> Counts() const;

 private:
  const ExpectedTexts m_expected;

  mutable std::mutex m_mutex;  // Guards all that follows.
  std::ofstream m_traces;
  const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  std::map<std::string, Count> m_counts;
};

}  // namespace drill
