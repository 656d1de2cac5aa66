/*
 * Parses the text of a criterion into a FunctionCall or a RelationalOperator. The first "("
 * decides the form, whose function cuts the text at its separator and has both pieces trimmed and
 * freed of quotes. A step that fails makes the form's function return null, which parse turns into
 * false.
 */
#include "vekframework/query/QueryParser.h"

#include "platform/base/trace.h"
#include "vekframework/core/framework_errors.h"
#include "vekframework/query/FunctionCall.h"
#include "vekframework/query/RelationalOperator.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "QueryParser";

// Needs at least two characters, since size() - 2 would wrap below that.
void StripEnds(SWCharString& text) { text = text.substr(1, text.size() - 2); }

// The two bare pieces on either side of the character at `separator`.
bool SplitOperands(const SWCharString& text, std::size_t separator, SWCharString& property,
                   SWCharString& value) {
  // Trimming comes before the quotes go, so blanks inside them survive. An empty piece is refused,
  // as in "P =", but "P = ''" passes with an empty value.
  property = text.substr(0, separator).trimmed();
  value = text.substr(separator + 1).trimmed();
  return QueryParser::removeQuote(property) && QueryParser::removeQuote(value);
}

OperatorPtr ParseFunctionCall(const SWCharString& text, std::size_t bracket) {
  SWCharString name = text.substr(0, bracket).trimmed();
  // This runs to the end of the text, so nothing but blanks may follow the closing bracket.
  SWCharString arguments = text.substr(bracket).trimmed();
  if (!QueryParser::removeQuote(name) ||
      !VEK_ASSERT(name.equalsNoCase(FunctionCall::kPropertyListContains),
                  "Syntax not supported: %1", text) ||
      !QueryParser::removeBrackets(arguments)) {
    return nullptr;
  }

  // The first comma separates. The value may contain more of them, but the property may not, even
  // in quotes.
  const std::size_t comma = arguments.find(u',');
  SWCharString property, value;
  if (!VEK_ASSERT(comma != SWCharString::npos,
                  "Syntax error, failed to get parameters for function call: %1", text) ||
      !SplitOperands(arguments, comma, property, value)) {
    return nullptr;
  }

  auto call = MakeRef<FunctionCall>(name);
  call->setArguments(property, value);
  return call;
}

OperatorPtr ParseEquality(const SWCharString& text) {
  // The first sign splits the text, so ZQ_NAME = a=b gives the value "a=b".
  const std::size_t sign = text.find(RelationalOperator::kEquals);
  SWCharString property, value;
  if (!VEK_ASSERT(sign != SWCharString::npos, "Syntax error or not syntax not supported") ||
      !SplitOperands(text, sign, property, value)) {
    return nullptr;
  }

  auto equality = MakeRef<RelationalOperator>(RelationalOperator::kEquals);
  equality->setLeft(property);
  equality->setRight(value);
  return equality;
}

}  // namespace

bool QueryParser::parse(const SWCharString& text, OperatorPtr& op) {
  VEK_ASSERT(!op, "The AbstractOperator should be null");
  const OperatorPtr parsed = MapOutOfMemory([&] {
    const std::size_t bracket = text.find(u'(');
    return bracket == SWCharString::npos ? ParseEquality(text) : ParseFunctionCall(text, bracket);
  });
  if (parsed) op = parsed;
  return static_cast<bool>(parsed);
}

bool QueryParser::removeQuote(SWCharString& text) {
  if (!VEK_ASSERT(!text.empty(), "removeQuote the string is empty")) return false;
  if (!text.contains(u'\'')) return true;

  // A lone quote is both the first and the last character, so the pair check alone would let it
  // through to StripEnds.
  if (!VEK_ASSERT(text.size() >= 2, "removeQuote find one quote, string must longer than 2") ||
      !VEK_ASSERT(text.starts_with(u'\'') && text.ends_with(u'\''),
                  "syntax error, quote doesn't in pair %1", text)) {
    return false;
  }
  // Quotes between the ends stay: 'a'b' gives a'b.
  StripEnds(text);
  return true;
}

bool QueryParser::removeBrackets(SWCharString& text) {
  if (!VEK_ASSERT(!text.empty(), "removeBrackets the string is empty") ||
      !VEK_ASSERT(text.starts_with(u'('),
                  "removeBrackets the first char in the string is not bracket, %1", text)) {
    return false;
  }

  // This check need not return. A lone "(" does not end with ")", so the next one refuses it
  // before StripEnds.
  VEK_ASSERT(text.size() >= 2, "removeBrackets find one bracket, string must longer than 2");
  if (!VEK_ASSERT(text.ends_with(u')'), "syntax error, bracket doesn't in pair %1", text)) {
    return false;
  }
  StripEnds(text);
  return true;
}

}  // namespace Veklibhelper500
