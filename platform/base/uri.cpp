#include "platform/base/uri.h"

#include <algorithm>

#include "platform/base/internal/list_quoting.h"
#include "platform/base/string_helper.h"

namespace Nimbra500 {
namespace {

constexpr std::u16string_view kScheme = u"quva:iiop://";

}  // namespace

ZQUri::ZQUri(WideText uri) {
  if (CompareNoCase(uri.substr(0, kScheme.size()), kScheme) == 0) uri.remove_prefix(kScheme.size());
  const std::size_t hostEnd = std::min(uri.find(u';'), uri.size());
  m_host = UnquoteListItem(uri.substr(0, hostEnd));
  for (const SWCharString& component : SStrTok(uri.substr(hostEnd), u";")) {
    const SWCharString name = component.substr(0, component.find(u'='));
    m_components.push_back({name, UnquoteListItem(component.substr(name.size() + 1))});
  }
}

ZQUri ZQUri::ForHost(WideText host) {
  ZQUri uri;
  uri.m_host = host;
  return uri;
}

bool ZQUri::GetComponent(WideText name, SWCharString& value) const {
  for (const Component& component : m_components) {
    if (!component.name.equalsNoCase(name)) continue;
    value = component.value;
    return true;
  }
  return false;
}

void ZQUri::SetComponent(WideText name, WideText value) {
  bool found = false;
  for (Component& component : m_components) {
    if (!component.name.equalsNoCase(name)) continue;
    component.value = value;
    found = true;
  }
  if (!found) m_components.push_back({name, value});
}

SWCharString ZQUri::toString() const {
  SWCharString text = SWCharString(kScheme) + QuoteListItem(m_host);
  for (const auto& [name, value] : m_components)
    text << u';' << name << u'=' << QuoteListItem(value);
  return text;
}

}  // namespace Nimbra500
