/*
 * Turns a command line into a map from option name to value. Both constructors first make a list
 * of words, which ReadOptions then pairs up.
 */
#include "platform/base/command_line.h"

#include <vector>

namespace Nimbra500 {
namespace {

struct Word {
  SWCharString text;
  bool quoted = false;

  bool IsName() const {
    // A lone dash and a dash before a digit are values, as is a word that began with a quote.
    return !quoted && text.size() > 1 && text[0] == u'-' && (text[1] < u'0' || text[1] > u'9');
  }
};

std::vector<Word> SplitIntoWords(WideText line) {
  std::vector<Word> words;
  bool inWord = false;
  bool inQuotes = false;
  for (const char16_t& unit : line) {
    if (!inQuotes && Trim(WideText(&unit, &unit + 1)).empty()) {
      inWord = false;
      continue;
    }
    // The first unit of a word opens it, even a quote, so "" gives an empty word. The input a"b c"
    // becomes the single word ab c, not marked as quoted.
    if (!std::exchange(inWord, true)) words.push_back({{}, unit == u'"'});
    if (unit == u'"') {
      inQuotes = !inQuotes;
    } else {
      words.back().text += unit;
    }
  }
  return words;
}

ZQMap<SWCharStringCI, SWCharString> ReadOptions(const std::vector<Word>& words) {
  ZQMap<SWCharStringCI, SWCharString> options;
  for (auto word = words.begin(); word != words.end(); ++word) {
    if (!word->IsName()) continue;
    const auto next = word + 1;
    // A name is not taken as a value: -a -b 5 gives a the empty value and b the value 5.
    const bool hasValue = next != words.end() && !next->IsName();
    options[word->text.substr(1)] = hasValue ? next->text : SWCharString();
  }
  return options;
}

}  // namespace

CParamLineArgs::CParamLineArgs(int argc, const char* const* argv) {
  std::vector<Word> words;
  // Quotes are not looked at here, so these words never count as quoted.
  for (int i = 1; argv && i < argc; ++i) words.push_back({SWCharString() << argv[i]});
  m_options = ReadOptions(words);
}

CParamLineArgs::CParamLineArgs(WideText line) : m_options(ReadOptions(SplitIntoWords(line))) {}

bool CParamLineArgs::Lookup(WideText name, SWCharString& value) const {
  const auto found = m_options.find(SWCharString(name));
  if (found == m_options.end()) return false;
  value = found->second;
  return true;
}

bool CParamLineArgs::Lookup(WideText name) const { return m_options.contains(SWCharString(name)); }

}  // namespace Nimbra500
