#pragma once

#include "vekframework/AbstractOperator.h"

namespace Veklibhelper500 {

// name(property, value), with the name as it was written.
class FunctionCall : public AbstractOperator {
 public:
  static constexpr char16_t kPropertyListContains[] = u"propertyListContains";

  explicit FunctionCall(const Nimbra500::SWCharString& name) : AbstractOperator(name) {}

  int getType() const override { return kFunctionCall; }
};

}  // namespace Veklibhelper500
