#include "log_census.h"

#include <unistd.h>

#include <iostream>
#include <stdexcept>

#include "platform/base/trace.h"

using namespace Nimbra500;

namespace drill {
namespace {

using Kind = LogRecord::Kind;

// Whether `text` holds the pieces of `expected` between its placeholders, in order.
bool IsInstance(const std::string& text, const std::string& expected) {
  std::size_t position = 0;
  std::size_t piece = 0;
  while (piece <= expected.size()) {
    std::size_t end = expected.find('%', piece);
    while (end != std::string::npos &&
           (end + 1 == expected.size() || expected[end + 1] < '1' || expected[end + 1] > '9')) {
      end = expected.find('%', end + 1);
    }
    const std::string_view literal =
        std::string_view(expected).substr(piece, end == std::string::npos ? end : end - piece);
    position = text.find(literal, position);
    if (position == std::string::npos) return false;
    position += literal.size();
    if (end == std::string::npos) return true;
    piece = end + 2;
  }
  return true;
}

// The text between the first pair of `quote` in `cell`, or nothing.
std::string Quoted(std::string_view cell, char quote) {
  const std::size_t first = cell.find(quote);
  const std::size_t last = cell.rfind(quote);
  return first < last ? std::string(cell.substr(first + 1, last - first - 1)) : std::string();
}

// Of the cells of a table's row.
std::string FirstQuoted(const std::string& row) {
  std::size_t end = 0;
  for (std::size_t start = 1; (end = row.find('|', start)) != std::string::npos; start = end + 1) {
    const std::string_view cell = std::string_view(row).substr(start, end - start);
    for (const char quote : {'"', '`'}) {
      if (std::string text = Quoted(cell, quote); !text.empty()) return text;
    }
  }
  return {};
}

bool IsHeading(const std::string& line) { return line.starts_with('#'); }

std::size_t DepthOf(const std::string& heading) { return heading.find_first_not_of('#'); }

}  // namespace

ExpectedTexts ExpectedTexts::Read(const std::string& place) {
  const std::size_t mark = place.find('#');
  const std::string path = place.substr(0, mark);
  const std::string heading = mark == std::string::npos ? "" : place.substr(mark + 1);

  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read " + path);
  ExpectedTexts expected;
  std::size_t depth = 0;  // Of the heading of the section that is read, while one is.
  bool isInSection = heading.empty();
  for (std::string line; std::getline(file, line);) {
    if (IsHeading(line) && !heading.empty()) {
      if (isInSection && DepthOf(line) <= depth) break;
      if (!isInSection && line.substr(DepthOf(line)).find(heading) != std::string::npos) {
        isInSection = true;
        depth = DepthOf(line);
      }
    }
    if (isInSection && line.starts_with('|')) expected.m_texts.push_back(FirstQuoted(line));
  }
  std::erase(expected.m_texts, "");
  if (expected.empty()) throw std::runtime_error("no expected texts in " + place);
  return expected;
}

const std::string* ExpectedTexts::Match(const std::string& text) const {
  for (const std::string& expected : m_texts) {
    if (IsInstance(text, expected)) return &expected;
  }
  return nullptr;
}

LogCensus::LogCensus(ExpectedTexts expected, const std::string& traceFile)
    : m_expected(std::move(expected)) {
  if (!traceFile.empty()) m_traces.open(traceFile, std::ios::app);
}

void LogCensus::Write(const LogRecord& record) {
  const std::lock_guard guard(m_mutex);
  if (record.kind != Kind::kEvent && m_traces.is_open()) {
    // The time and the thread tell one caller's steps apart from the others'.
    const auto now = std::chrono::steady_clock::now() - m_start;
    m_traces << std::chrono::duration_cast<std::chrono::milliseconds>(now).count() << ' '
             << gettid() << ' ' << ToLogLine(record).c_str() << '\n';
  }
  const bool counts = record.kind == Kind::kAssertion ||
                      (record.kind == Kind::kEvent && record.level < kLogWarning);
  if (!counts) return;

  const std::string text(Trim(record.message));
  const std::string* expected = m_expected.Match(text);
  if (!expected && record.kind == Kind::kAssertion) {
    expected = m_expected.Match(std::string(record.expression.view()));
  }
  const std::string whole = record.kind == Kind::kAssertion
                                ? "[" + std::string(record.expression.view()) + "] " + text
                                : text;
  Count& count = m_counts[expected ? *expected : whole];
  count.isExpected = expected != nullptr;
  if (count.times++ == 0) std::cerr << ToLogLine(record).c_str() << std::endl;
}

std::map<std::string, LogCensus::Count> LogCensus::Counts() const {
  const std::lock_guard guard(m_mutex);
  return m_counts;
}

}  // namespace drill
