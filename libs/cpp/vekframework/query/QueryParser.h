#pragma once

#include "platform/base/string.h"
#include "vekframework/AbstractOperator.h"

namespace Veklibhelper500 {

// Reads a criterion, which has one of two forms:
//
//   propertyListContains(ZQ_SERVICE, 'Report service')
//   ZQ_NAME = srv1
//
// Each piece is trimmed and may stand in single quotes. There is no escape, and a "(" anywhere
// selects the first form. A syntax error is asserted and gives false.
class QueryParser {
 public:
  // `op` should be null, and is untouched on failure.
  static bool parse(const Nimbra500::SWCharString& text, OperatorPtr& op);

  // Strips the outer pair of quotes. A text without one passes if it has no quote at all.
  static bool removeQuote(Nimbra500::SWCharString& text);

  // Strips the outer pair of round brackets, which must be there.
  static bool removeBrackets(Nimbra500::SWCharString& text);
};

}  // namespace Veklibhelper500
