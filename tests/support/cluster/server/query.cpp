/*
 * Parses a query by recursive descent and applies it to a list of objects. Either, Both, Term and
 * Test call one another from the loosest binding to the tightest, consume the text as they go and
 * return predicates, which run only once the whole condition is parsed. RunQuery then filters,
 * sorts and last of all strips the objects down to the selected properties.
 */
#include "support/cluster/server/query.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <stdexcept>

#include "platform/base/string.h"

using namespace Nimbra500;

namespace test_support {
namespace {

using Condition = std::function<bool(const StoreObject&)>;

bool IsLike(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return text.empty();
  if (pattern[0] == '%') {
    // The sign either stands for nothing, or swallows one character and stays in place to try
    // again.
    return IsLike(text, pattern.substr(1)) || (!text.empty() && IsLike(text.substr(1), pattern));
  }
  if (text.empty()) return false;

  // The search starts at 2, so brackets hold at least one character: "[%]" matches a plain percent
  // sign, and "[]]" a closing bracket. Without a closing bracket the "[" stands for itself.
  const std::size_t close = pattern[0] == '[' ? pattern.find(']', 2) : pattern.npos;
  if (close != pattern.npos) {
    return pattern.substr(1, close - 1).find(text[0]) != pattern.npos &&
           IsLike(text.substr(1), pattern.substr(close + 1));
  }
  return (pattern[0] == '_' || pattern[0] == text[0]) && IsLike(text.substr(1), pattern.substr(1));
}

std::string Folded(const std::string& text) { return SAnsiString(text).lowerCased().c_str(); }

StoreValue Folded(const StoreValue& value) {
  const auto* const text = std::get_if<std::string>(&value);
  return text ? Folded(*text) : value;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : m_rest(text) {}

  // A word, a sign, or a text in its quotes. Empty at the end.
  std::string_view Peek() {
    m_rest.remove_prefix(std::min(m_rest.find_first_not_of(' '), m_rest.size()));
    std::size_t end = 0;
    // A doubled quote inside a text closes it and opens it again at once, so 'it''s' is one token
    // of seven characters. A missing closing quote makes find return npos, which wraps to 0 here
    // and is a syntax error.
    while (end < m_rest.size() && m_rest[end] == '\'') {
      end = m_rest.find('\'', end + 1) + 1;
      if (end == 0) Fail();
    }
    if (end == 0) end = std::ranges::find_if_not(m_rest, IsNameCharacter) - m_rest.begin();
    return m_rest.substr(0, std::max<std::size_t>(end, 1));
  }

  // An empty token is accepted only at the end of the text, which is how RunQuery makes sure that
  // nothing follows the query.
  bool Accept(std::string_view token) {
    if (CompareNoCase(Peek(), token) != 0) return false;
    Take();
    return true;
  }

  void Expect(std::initializer_list<std::string_view> tokens) {
    for (const std::string_view token : tokens) {
      if (!Accept(token)) Fail();
    }
  }

  std::string Name() {
    if (Peek().empty() || !IsNameCharacter(Peek()[0])) Fail();
    return SAnsiString(Take()).upperCased().c_str();
  }

  Condition Either() {
    const Condition left = Both();
    if (!Accept("OR")) return left;
    // The right side is parsed as the closure is made, not when it runs. As Both is asked first,
    // "a = 1 OR b = 2 AND c = 3" means a, or b and c together.
    return [left, right = Either()](const auto& object) { return left(object) || right(object); };
  }

 private:
  static bool IsNameCharacter(unsigned char c) { return std::isalnum(c) || c == '_' || c == '.'; }

  [[noreturn]] void Fail() const {
    throw std::invalid_argument("syntax error at \"" + std::string(m_rest) + "\"");
  }

  std::string Take() {
    const std::string token(Peek());
    m_rest.remove_prefix(token.size());
    return token;
  }

  std::string Text() {
    if (!Peek().starts_with('\'')) Fail();
    const std::string quoted = Take();
    std::string text;
    // Skips the outer quotes and steps over the second of two doubled ones, so 'it''s' gives it's.
    for (std::size_t i = 1; i + 1 < quoted.size(); i += quoted[i] == '\'' ? 2 : 1) {
      text += quoted[i];
    }
    return Folded(text);
  }

  StoreValue Value() {
    if (Peek().starts_with('\'')) return Text();
    return Accept("-") ? -std::stoi(Take()) : std::stoi(Take());
  }

  Condition Both() {
    const Condition left = Term();
    if (!Accept("AND")) return left;
    return [left, right = Both()](const auto& object) { return left(object) && right(object); };
  }

  Condition Term() {
    if (Accept("(")) {
      const Condition inner = Either();
      Expect({")"});
      return inner;
    }
    const std::string name = Name();
    return [name, test = Test()](const StoreObject& object) {
      // An object without the property fails the test. Its text is folded here and the query's in
      // Text, so both sides are in lower case.
      return object.contains(name) && test(Folded(object.at(name)));
    };
  }

  std::function<bool(const StoreValue&)> Test() {
    if (Accept("like")) {
      return [pattern = Text()](const StoreValue& value) {
        const auto* const text = std::get_if<std::string>(&value);
        return text && IsLike(*text, pattern);
      };
    }
    // An equality is treated as a list of one value. The set compares the type too, so the text
    // '5' does not match the number 5.
    const bool isList = Accept("in");
    Expect({isList ? "(" : "="});
    std::set<StoreValue> wanted{Value()};
    while (isList && Accept(",")) wanted.insert(Value());
    if (isList) Expect({")"});
    return [wanted](const StoreValue& value) { return wanted.contains(value); };
  }

  std::string_view m_rest;
};

}  // namespace

std::vector<StoreObject> RunQuery(const std::string& query, std::vector<StoreObject> objects) {
  Parser parser(query);
  parser.Expect({"SELECT"});
  std::set<std::string> selected{"ZQ_ID", "ZQ_NAME", parser.Name()};
  while (parser.Accept(",")) selected.insert(parser.Name());
  parser.Expect({"FROM"});
  if (!parser.Accept("YT_SYSTEMOBJS")) parser.Expect({"YT_SYSTEMOBJECTS"});
  parser.Expect({"WHERE"});
  // Filters before the properties are stripped, so a condition may name one that is not selected.
  std::erase_if(objects, std::not_fn(parser.Either()));
  if (parser.Accept("ORDER")) {
    parser.Expect({"BY", "ZQ_NAME", "ASC"});
    // Stable, so objects of the same name keep their order in the store. Unlike the conditions,
    // the sort heeds case.
    std::ranges::stable_sort(objects, {}, [](const auto& each) { return each.at("ZQ_NAME"); });
  }
  parser.Expect({""});

  for (StoreObject& object : objects) {
    std::erase_if(object, [&](const auto& property) { return !selected.contains(property.first); });
  }
  return objects;
}

}  // namespace test_support
