/*
 * Turns a parsed operator into one term of a query. The type of the operator picks the function
 * that evaluates it, and both of these end in evalOperation with the name they expect. So
 * propertyListContains(P, v) and P = v come out as the same term, from the id of P to the text v.
 */
#include "vekframework/query/QueryEngine.h"

#include "platform/base/trace.h"
#include "vekframework/query/FunctionCall.h"
#include "vekframework/query/RelationalOperator.h"
#include "veklibhelper/wireob.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "QueryEngine";

bool HasKnownType(const AbstractOperator& op) {
  const int type = op.getType();
  return VEK_ASSERT(type == op.kFunctionCall || type == op.kRelational,
                    "Unsupported operator type: %1", type);
}

}  // namespace

bool QueryEngine::evaluate(const OperatorPtr& op, QBQueryPtr& query) {
  // Having no criterion is a success, not an error.
  if (!op) return true;
  if (!HasKnownType(*op)) return false;
  return op->getType() == AbstractOperator::kFunctionCall ? evalFunctionCall(op, query)
                                                          : evalRelationalOperator(op, query);
}

bool QueryEngine::evalFunctionCall(const OperatorPtr& op, QBQueryPtr& query) {
  return evalOperation(FunctionCall::kPropertyListContains, op, query);
}

bool QueryEngine::evalRelationalOperator(const OperatorPtr& op, QBQueryPtr& query) {
  return evalOperation(RelationalOperator::kEquals, op, query);
}

bool QueryEngine::evalOperation(const SWCharString& expectedName, const OperatorPtr& op,
                                QBQueryPtr& query) {
  const SWCharString name = op->getName();
  const ZQArray<SWCharString> arguments = op->getArguments();
  // Both checks come before the query is touched, so a refusal leaves it unchanged.
  if (!VEK_ASSERT(name.equalsNoCase(expectedName), "Unsupported operation %1", name) ||
      !VEK_ASSERT(arguments.size() == 2,
                  "Number of parameters is wrong, expecting 2 while getting %1",
                  arguments.size())) {
    return false;
  }
  // Arguments go by position, the property first. For ZQ_NAME = srv1 the id of ZQ_NAME is paired
  // with "srv1".
  query->addTerm(CWireObject::LookupProperty(arguments[0]), arguments[1]);
  return true;
}

SWCharString QueryEngine::getPropertyName(const OperatorPtr& op) {
  if (!op || !HasKnownType(*op)) return {};
  // Only relational operators have their name checked here. A function call of any name passes,
  // whereas evalOperation insists on propertyListContains.
  if (op->getType() == AbstractOperator::kRelational &&
      !VEK_ASSERT(op->getName() == RelationalOperator::kEquals,
                  "Unsupported relational operator name: %1", op->getName())) {
    return {};
  }
  const ZQArray<SWCharString> arguments = op->getArguments();
  // A wrong number of arguments gives the empty text without an assertion.
  return arguments.size() == 2 ? arguments[0] : SWCharString();
}

}  // namespace Veklibhelper500
