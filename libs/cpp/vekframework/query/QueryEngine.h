#pragma once

#include "platform/base/string.h"
#include "vekframework/AbstractOperator.h"
#include "vekframework/QBQuery.h"

namespace Veklibhelper500 {

// Turns a parsed criterion into a term. An operator that it does not know is asserted, and gives
// false or the empty text.
class QueryEngine {
 public:
  // The term replaces one that `query` has on the same property. A null operator adds none.
  static bool evaluate(const OperatorPtr& op, QBQueryPtr& query);

  static bool evalFunctionCall(const OperatorPtr& op, QBQueryPtr& query);
  static bool evalRelationalOperator(const OperatorPtr& op, QBQueryPtr& query);
  static bool evalOperation(const Nimbra500::SWCharString& expectedName, const OperatorPtr& op,
                            QBQueryPtr& query);

  // As it was written, which can be any text. Empty for a null operator.
  static Nimbra500::SWCharString getPropertyName(const OperatorPtr& op);
};

}  // namespace Veklibhelper500
