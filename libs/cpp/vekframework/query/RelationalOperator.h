/*
 * An operator whose first argument is the left side and whose second is the right, so that code
 * reading getArguments finds the property before the value.
 */
#pragma once

#include "vekframework/AbstractOperator.h"

namespace Veklibhelper500 {

// property = value
class RelationalOperator : public AbstractOperator {
 public:
  static constexpr char16_t kEquals[] = u"=";

  // Both slots exist from the start, because the accessors below index them directly.
  explicit RelationalOperator(const Nimbra500::SWCharString& name) : AbstractOperator(name, 2) {}

  int getType() const override { return kRelational; }

  Nimbra500::SWCharString getLeft() const { return m_arguments[0]; }
  Nimbra500::SWCharString getRight() const { return m_arguments[1]; }
  void setLeft(const Nimbra500::SWCharString& text) { m_arguments[0] = text; }
  void setRight(const Nimbra500::SWCharString& text) { m_arguments[1] = text; }
};

}  // namespace Veklibhelper500
