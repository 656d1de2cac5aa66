/*
 * Converts the value of a term between a number and the text that the term stores.
 */
#include "vekframework/QBQuery.h"

#include "platform/base/number_text.h"

using namespace Nimbra500;

namespace Veklibhelper500 {

QueryTerm::QueryTerm(int id, int value) : QueryTerm(id, SWCharStringConv::ToString(value)) {}

// Text that does not convert reads as 0, and so as false below.
void QueryTerm::getValue(int& value) const {
  if (!SWCharStringConv::FromString(m_value, value)) value = 0;
}

void QueryTerm::getValue(bool& value) const {
  int number = 0;
  getValue(number);
  value = number != 0;
}

}  // namespace Veklibhelper500
