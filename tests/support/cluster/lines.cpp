/*
 * Turns a list of words into one line and back. Words are URL-encoded and closed by a blank, so a
 * blank or line end inside a word cannot split it, and an empty word still leaves its own blank.
 */
#include "support/cluster/lines.h"

#include <fstream>

#include "platform/base/string_helper.h"
#include "platform/base/url_codec.h"

using namespace Nimbra500;

namespace test_support {

std::string JoinWords(const Words& words) {
  SAsciiString line;
  for (const std::string& word : words) {
    CNameValuePairs::URLStrEncodeAppend(line, ToSWCharString(word));
    line << ' ';
  }
  return std::string(line.view());
}

Words SplitWords(std::string_view line) {
  Words words;
  for (const SAnsiString& word : SplitString(line, ' ')) {
    words.push_back(ToUtf8(CNameValuePairs::URLStrDecode(word)));
  }
  words.pop_back();  // What follows the last word's blank.
  return words;
}

std::vector<Words> ReadLines(const std::string& path) {
  std::vector<Words> lines;
  std::ifstream file(path);
  // A last line without its line end sets eof and is dropped, so a record still being written is
  // not read by halves.
  for (std::string line; std::getline(file, line) && !file.eof();) {
    lines.push_back(SplitWords(line));
  }
  return lines;
}

bool TakesCall(const std::string& pattern, const std::string& operation, const Words& arguments) {
  return pattern.empty() || pattern == operation ||
         (!arguments.empty() && pattern == operation + ":" + arguments.front());
}

}  // namespace test_support
