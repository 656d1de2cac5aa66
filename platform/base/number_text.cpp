#include "platform/base/number_text.h"

namespace Nimbra500 {
namespace {

template <class Real>
bool ReadReal(std::string_view text, Real& value) {
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  Real number;
  const auto [end, error] = std::from_chars(text.begin(), text.end(), number);
  if (error != std::errc() || end != text.end()) return false;
  value = number;
  return true;
}

}  // namespace

bool NeutralStringToReal(NarrowText text, float& value) { return ReadReal(text, value); }
bool NeutralStringToReal(NarrowText text, double& value) { return ReadReal(text, value); }
bool NeutralStringToReal(WideText text, float& value) {
  return ReadReal(ToSAnsiString(text), value);
}

bool NeutralStringToReal(WideText text, double& value) {
  return ReadReal(ToSAnsiString(text), value);
}

}  // namespace Nimbra500
