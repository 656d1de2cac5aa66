/*
 * Checks how criteria text becomes a term of a query. QueryParser turns the text into an operator,
 * and QueryEngine evaluates that operator into a QBQuery, which holds one text value for each
 * property. The tests cover the query by itself, both accepted forms, malformed text, and
 * operators that the engine refuses. Failures show as a false result plus a logged assertion, so
 * most tests capture the log as well.
 */
#include <gmock/gmock.h>

#include "support/captured_log.h"
#include "vekframework/query/FunctionCall.h"
#include "vekframework/query/QueryEngine.h"
#include "vekframework/query/QueryParser.h"
#include "vekframework/query/RelationalOperator.h"
#include "veklibhelper/property_ids.h"

using namespace Nimbra500;
using namespace Veklibhelper500;
using testing::ElementsAre;
using testing::IsEmpty;
using Terms = QBQuery::Terms;

namespace {

// Booleans are stored as "1" and "0", -7 replaces the earlier 5 under property 2, and the blanks
// around Mixed survive.
TEST(Query, HoldsTheLastValueOfEachPropertyAsText) {
  QBQuery query;
  query.addTerm(4, u" Mixed ");
  query.addTerm(3, true);
  query.addTerm(2, 5);
  query.addTerm(2, -7);
  query.addTerm(1, false);
  query.addTerm(9, 0);
  query.removeTerm(9);
  EXPECT_EQ(query.getTerms(), (Terms{{1, u"0"}, {2, u"-7"}, {3, u"1"}, {4, u" Mixed "}}));
}

// Blanks outside quotes are dropped and those inside are kept. The first equals sign splits the
// text, so 'zq_name'=a=b gives the value a=b.
TEST(Criteria, BothFormsBecomeOneTerm) {
  const struct {
    const char16_t *text, *value, *printed;
  } cases[] = {
      {u"ZQ_NAME = 'srv1'", u"srv1", u"=(ZQ_NAME,srv1,)"},
      {u"\t'zq_name'=a=b ", u"a=b", u"=(zq_name,a=b,)"},
      {u"ZQ_NAME=' a'b '", u" a'b ", u"=(ZQ_NAME, a'b ,)"},
      {u"ZQ_NAME=''", u"", u"=(ZQ_NAME,,)"},
      {u"PROPERTYLISTCONTAINS( ZQ_NAME , a,b ) ", u"a,b", u"PROPERTYLISTCONTAINS(ZQ_NAME,a,b,)"},
      {u" 'propertyListContains' ('ZQ_NAME','(x)')", u"(x)", u"propertyListContains(ZQ_NAME,(x),)"},
  };
  CapturedLog log;
  for (const auto& [text, value, printed] : cases) {
    SCOPED_TRACE(ToSAnsiString(text).c_str());
    OperatorPtr op;
    ASSERT_TRUE(QueryParser::parse(text, op));
    EXPECT_EQ(op->toString(), printed);
    EXPECT_TRUE(QueryEngine::getPropertyName(op).equalsNoCase(u"ZQ_NAME"));

    // The query starts with a value for the same property, which shows that evaluating overwrites
    // it rather than adding a second term.
    QBQueryPtr query = MakeRef<QBQuery>(Terms{{PropId::ZQ_NAME, u"replaced"}});
    EXPECT_TRUE(QueryEngine::evaluate(op, query));
    EXPECT_EQ(query->getTerms(), (Terms{{PropId::ZQ_NAME, value}}));
  }
  EXPECT_THAT(log.Assertions(), IsEmpty());
}

// An opening bracket makes the text a function call even after an equals sign: in ZQ_NAME = 'my
// (test)' the part before the bracket is taken as the name, and its lone quote is what gets
// reported.
TEST(Criteria, ASyntaxErrorIsAssertedOnce) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"", "Syntax error or not syntax not supported"},
      {u"ZQ_NAME", "Syntax error or not syntax not supported"},
      {u"ZQ_NAME =", "removeQuote the string is empty"},
      {u"(a,b)", "removeQuote the string is empty"},
      {u"ZQ_NAME = '", "removeQuote find one quote, string must longer than 2"},
      {u"ZQ_NAME = O'Brien", "syntax error, quote doesn't in pair O'Brien"},
      {u"ZQ_NAME = 'a", "syntax error, quote doesn't in pair 'a"},
      {u"ZQ_NAME = 'my (test)'", "syntax error, quote doesn't in pair ZQ_NAME = 'my"},
      {u"contains(a, b)", "Syntax not supported: contains(a, b)"},
      {u"propertyListContains(a,b) or", "syntax error, bracket doesn't in pair (a,b) or"},
      {u"propertyListContains()",
       "Syntax error, failed to get parameters for function call: propertyListContains()"},
  };
  for (const auto& [text, message] : cases) {
    // A fresh log for each case lets the exact match below prove that just one assertion was made.
    CapturedLog log;
    OperatorPtr op;
    EXPECT_FALSE(QueryParser::parse(text, op));
    EXPECT_FALSE(op);
    EXPECT_THAT(log.Assertions(), ElementsAre(message));
  }
}

TEST(Criteria, OnlyASuccessReplacesAnEarlierOperator) {
  CapturedLog log;
  OperatorPtr op = MakeRef<AbstractOperator>(u"old");
  EXPECT_FALSE(QueryParser::parse(u"propertyListContains(", op));
  EXPECT_EQ(op->getName(), u"old");
  EXPECT_TRUE(QueryParser::parse(u"a=b", op));
  EXPECT_EQ(op->getName(), u"=");
  // Both calls were given an operator that was already set, so each asserts this, whether or not
  // it then parses.
  EXPECT_EQ(log.Count(CapturedLog::Kind::kAssertion, "The AbstractOperator should be null"), 2u);
}

// The first operator is named "=" and still refused as type 0, so the name alone does not make it
// a relational one.
TEST(Criteria, AnUnknownOperatorAddsNoTerm) {
  const std::pair<OperatorPtr, const char*> cases[] = {
      {MakeRef<AbstractOperator>(u"=", 2), "Unsupported operator type: 0"},
      {MakeRef<RelationalOperator>(u"<"), "Unsupported operation <"},
      {MakeRef<FunctionCall>(u"propertyListContains"),
       "Number of parameters is wrong, expecting 2 while getting 0"},
  };
  QBQueryPtr query = MakeRef<QBQuery>();
  for (const auto& [op, message] : cases) {
    CapturedLog log;
    EXPECT_FALSE(QueryEngine::evaluate(op, query));
    EXPECT_THAT(log.Assertions(), ElementsAre(message));
    EXPECT_EQ(QueryEngine::getPropertyName(op), u"");
  }
  // A null operator counts as success and adds nothing.
  EXPECT_TRUE(QueryEngine::evaluate(nullptr, query));
  EXPECT_THAT(query->getTerms(), IsEmpty());
}

}  // namespace
