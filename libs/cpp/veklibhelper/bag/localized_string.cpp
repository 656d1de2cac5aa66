#include "veklibhelper/localized_string.h"

#include <list>
#include <map>
#include <set>
#include <string>

#include "platform/base/trace.h"
#include "platform/locale/locale.h"
#include "platform/locale/tongue_relay.h"
#include "veklibhelper/property_ids.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "wireobjhelper";

// Empty for a text that is no locale.
std::string CanonicalForm(const SWCharString& locale) {
  if (locale.empty()) return {};
  return tongue_relay400::canonicalize(std::string(ToSAnsiString(locale).view()));
}

std::string EntityOf(int id) {
  if (id == PropId::SOURCE) return tongue_relay400::SOURCE;
  SWCharStringCI name;
  return CWireObject::LookupProperty(id, name) ? CanonicalForm(name) : std::string();
}

}  // namespace

int FindLocaleInBag(const CWireObject& bag, const SWCharString& locale,
                    const SWCharString& fallbackLocale, bool addSource) {
  std::map<std::string, int> ids;
  std::set<std::string> offered;
  const auto offer = [&](int id) {
    const std::string entity = EntityOf(id);
    if (entity.empty()) return;
    ids[entity] = id;
    offered.insert(entity);
  };
  for (const auto& entry : bag.GetPropertyIterator()) offer(entry.id);
  if (addSource) offer(PropId::SOURCE);
  if (offered.empty()) return 0;

  std::list<std::string> fallbacks;
  if (const auto fallback = CanonicalForm(fallbackLocale); !fallback.empty())
    fallbacks = {fallback};

  const auto chosen = ids.find(
      tongue_relay400::getFallbackForEntity(CanonicalForm(locale), fallbacks, offered, offered));
  return chosen == ids.end() ? 0 : chosen->second;
}

bool GetLocalizedString(const CWireObject& bag, const SWCharString& locale, SWCharString& text) {
  const int id = FindLocaleInBag(bag, locale);
  return id != 0 &&
         VEK_ASSERT(
             bag.GetPropString(id, text),
             ReportedAs(
                 "multilingualPropertyBag.GetPropString( stringPropertyId, localizedString )"));
}

bool GetLocalizedString(const CWireObject& bag, std::uint32_t lcid, SWCharString& text) {
  return GetLocalizedString(bag, SLocale::LcidToRfc1766(lcid, true), text);
}

}  // namespace Veklibhelper500
