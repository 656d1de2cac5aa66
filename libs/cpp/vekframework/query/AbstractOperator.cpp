/*
 * Holds an operator's name and its text arguments, which the getters hand out as copies.
 */
#include "vekframework/AbstractOperator.h"

#include <algorithm>

using namespace Nimbra500;

namespace Veklibhelper500 {

// A negative count would turn into a huge size, so it is raised to 0 first.
AbstractOperator::AbstractOperator(const SWCharString& name, int count)
    : m_name(name), m_arguments(static_cast<std::size_t>(std::max(count, 0))) {}

int AbstractOperator::getType() const { return kAbstract; }
SWCharString AbstractOperator::getName() const { return m_name; }
ZQArray<SWCharString> AbstractOperator::getArguments() const { return m_arguments; }

SWCharString AbstractOperator::toString() const {
  SWCharString text = m_name + u'(';
  // A comma follows the last argument too: f with a and b gives "f(a,b,)".
  for (const SWCharString& argument : m_arguments) text << argument << u',';
  return text + u')';
}

void AbstractOperator::setArguments(const SWCharString& first, const SWCharString& second) {
  m_arguments = {first, second};
}

}  // namespace Veklibhelper500
