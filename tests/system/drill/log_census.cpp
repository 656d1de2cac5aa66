/*
 * Reads the expected log texts from the tables of a Markdown file, then sorts live log records
 * against them. Each record passes through Write, which may trace it, and which counts assertions
 * and severe events under the expected text they match or else under their own. One mutex covers
 * the trace file and the counts, so any thread may log while another takes a copy of the counts.
 */
#include "log_census.h"

#include <unistd.h>

#include <iostream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/base/trace.h"

using namespace Nimbra500;

namespace drill {
namespace {

using Kind = LogRecord::Kind;

// Whether `text` is `expected`, with each placeholder standing for any text.
bool IsInstance(std::string_view text, std::string_view expected) {
  std::vector<std::string_view> literals;  // Those between the placeholders.
  for (std::size_t piece = 0;;) {
    std::size_t end = expected.find('%', piece);
    // A percent sign without a digit from 1 to 9 after it is plain text: "50% of %1" gives the
    // literals "50% of " and "".
    while (end != expected.npos &&
           (end + 1 == expected.size() || expected[end + 1] < '1' || expected[end + 1] > '9')) {
      end = expected.find('%', end + 1);
    }
    literals.push_back(expected.substr(piece, end == expected.npos ? end : end - piece));
    if (end == expected.npos) break;
    piece = end + 2;
  }
  if (literals.size() == 1) return text == literals.front();

  const std::string_view first = literals.front();
  const std::string_view last = literals.back();
  // The length check keeps the two ends from sharing characters: "ab%1bc" must not match "abc",
  // though it matches "abbc" with an empty placeholder.
  if (text.size() < first.size() + last.size() || !text.starts_with(first) ||
      !text.ends_with(last)) {
    return false;
  }
  const std::size_t limit = text.size() - last.size();
  std::size_t position = first.size();
  // Taking the earliest place for each middle literal leaves the most room for the rest, so no
  // backtracking is needed. The limit keeps them out of the closing literal.
  for (std::size_t i = 1; i + 1 < literals.size(); ++i) {
    position = text.find(literals[i], position);
    if (position == text.npos || position + literals[i].size() > limit) return false;
    position += literals[i].size();
  }
  return true;
}

// The text between the first pair of `quote` in `cell`, or nothing.
std::string Quoted(std::string_view cell, char quote) {
  const std::size_t first = cell.find(quote);
  const std::size_t last = cell.rfind(quote);
  // A lone quote makes both positions equal, and none makes both npos; either way the result is
  // empty.
  return first < last ? std::string(cell.substr(first + 1, last - first - 1)) : std::string();
}

// Of the cells of a table's row.
std::string FirstCell(const std::string& row) {
  const std::size_t end = row.find('|', 1);
  return std::string(Trim(std::string_view(row).substr(1, end == row.npos ? end : end - 1)));
}

// Looks only at cells that a bar closes, and in each tries double quotes before backticks. A bar
// within quotes ends the cell as well.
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
      // Deeper headings belong to the section: one found at "##" runs on through "###" and ends at
      // the next "##" or "#".
      if (isInSection && DepthOf(line) <= depth) break;
      if (!isInSection && line.substr(DepthOf(line)).find(heading) != std::string::npos) {
        isInSection = true;
        depth = DepthOf(line);
      }
    }
    if (isInSection && line.starts_with('|')) {
      expected.m_texts.push_back({FirstQuoted(line), FirstCell(line) == "assertion"});
    }
  }
  // Header and separator rows such as "| --- | --- |" have no quoted text and go here.
  std::erase_if(expected.m_texts, [](const Expected& each) { return each.text.empty(); });
  if (expected.empty()) throw std::runtime_error("no expected texts in " + place);
  return expected;
}

// The first match in file order wins. The pointer leads into m_texts, so it is good only as long
// as this object lives.
const std::string* ExpectedTexts::Match(const std::string& text, bool isAssertion) const {
  for (const Expected& expected : m_texts) {
    if (expected.isAssertion == isAssertion && IsInstance(text, expected.text)) {
      return &expected.text;
    }
  }
  return nullptr;
}

LogCensus::LogCensus(ExpectedTexts expected, const std::string& traceFile)
    : m_expected(std::move(expected)) {
  if (!traceFile.empty()) m_traces.open(traceFile, std::ios::app);
}

void LogCensus::Write(const LogRecord& record) {
  const std::lock_guard guard(m_mutex);
  // Assertions are traced here and still counted below; events are never traced.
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
  const bool isAssertion = record.kind == Kind::kAssertion;
  const std::string* expected = m_expected.Match(text, isAssertion);
  // The message is tried first, and the expression only if the message matches nothing.
  if (!expected && isAssertion) {
    expected = m_expected.Match(std::string(record.expression.view()), true);
  }
  const std::string whole = record.kind == Kind::kAssertion
                                ? "[" + std::string(record.expression.view()) + "] " + text
                                : text;
  // An expected text is its own key, so with "lost %1" the messages "lost a" and "lost b" make one
  // entry with a count of two. An unexpected assertion's key begins with its expression in
  // brackets.
  Count& count = m_counts[expected ? *expected : whole];
  count.isExpected = expected != nullptr;
  if (count.times++ == 0) std::cerr << ToLogLine(record).c_str() << std::endl;
}

std::map<std::string, LogCensus::Count> LogCensus::Counts() const {
  const std::lock_guard guard(m_mutex);
  return m_counts;
}

}  // namespace drill
