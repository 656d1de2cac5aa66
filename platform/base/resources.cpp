#include "platform/base/resources.h"

#include <map>
#include <mutex>

#include "platform/base/internal/resource_texts.h"
#include "platform/base/mutex.h"

namespace Nimbra500 {
namespace {

struct Overrides {
  Mutex mutex;
  std::map<std::pair<std::uint32_t, std::uint32_t>, SWCharString> byIdAndLocale
      VEK_GUARDED_BY(mutex);
};

// Never destroyed: static destructors and late threads load texts too.
Overrides& TheOverrides() {
  static auto* const overrides = new Overrides;
  return *overrides;
}

SAnsiString DescribeUnknown(std::uint32_t id, const std::vector<SAnsiString>& arguments) {
  SAnsiString text = FormatText("Message %1", id);
  const char* separator = ": ";
  for (const SAnsiString& argument : arguments) text << std::exchange(separator, ", ") << argument;
  return text;
}

}  // namespace

SWCharString SResManager::LoadStringW(std::uint32_t id, std::uint32_t locale) {
  Overrides& overrides = TheOverrides();
  const std::lock_guard lock(overrides.mutex);
  for (const std::uint32_t candidate : {locale, 0u}) {
    const auto found = overrides.byIdAndLocale.find({id, candidate});
    if (found != overrides.byIdAndLocale.end()) return found->second;
  }
  return ToSWCharString(FindBuiltInText(id));
}

void SResManager::Override(std::uint32_t id, const SWCharString& text, std::uint32_t locale) {
  const std::lock_guard lock(TheOverrides().mutex);
  TheOverrides().byIdAndLocale[{id, locale}] = text;
}

SWCharString SResManager::LoadFileInfo(WideText name) {
  const bool isVersion = name == u"FileVersion" || name == u"ProductVersion";
  return isVersion ? u"" VEK_VERSION : u"";
}

bool SResManager::Terminate() {
  const std::lock_guard lock(TheOverrides().mutex);
  TheOverrides().byIdAndLocale.clear();
  return true;
}

SResString& SResString::operator<<(const STraceParameter& argument) {
  m_arguments.push_back(argument.ToString());
  return *this;
}

SWCharString SResString::str() const {
  const SAnsiString format = SAnsiString() << SResManager::LoadStringW(m_id, m_locale);
  if (format.empty()) return SWCharString() << DescribeUnknown(m_id, m_arguments);
  const std::vector<STraceParameter> arguments(m_arguments.begin(), m_arguments.end());
  return SWCharString() << FillPlaceholders(format, arguments);
}

}  // namespace Nimbra500
