#include "platform/base/registry.h"

#include <algorithm>
#include <optional>

#include "platform/base/environment.h"
#include "platform/base/internal/atomic_file.h"
#include "platform/base/number_text.h"
#include "platform/base/string_helper.h"
#include "platform/base/url_codec.h"

namespace Nimbra500 {
namespace {

SWCharString UserRoot() {
  if (SWCharString root = SEnv::GetEnv(u"VEK_USER_REGISTRY"); !root.empty()) return root;
  if (const SWCharString folder = SEnv::GetEnv(u"XDG_CONFIG_HOME"); !folder.empty()) {
    return folder + u"/veklibhelper";
  }
  const SWCharString home = SEnv::GetEnv(u"HOME");
  return home.empty() ? home : home + u"/.config/veklibhelper";
}

SWCharString MachineRoot() {
  const SWCharString root = SEnv::GetEnv(u"VEK_MACHINE_REGISTRY");
  return root.empty() ? u"/etc/veklibhelper" : root;
}

// Escapes what would not read back as it stands, and leaves the rest of ASCII legible.
void AppendEscaped(SAsciiString& out, WideText text, std::u16string_view reserved) {
  const auto isPlain = [&](const char16_t& unit) {
    if (unit == u' ') return &unit != &text.front() && &unit != &text.back();
    return unit > u' ' && unit < 0x7F && reserved.find(unit) == reserved.npos;
  };
  for (const char16_t* rest = text.begin(); rest != text.end();) {
    const char16_t* const plain = std::find_if(rest, text.end(), isPlain);
    CNameValuePairs::URLStrEncodeAppend(out, WideText(rest, plain));
    rest = std::find_if_not(plain, text.end(), isPlain);
    out << WideText(plain, rest);
  }
}

SAsciiString ToLine(WideText name, WideText data) {
  SAsciiString line;
  AppendEscaped(line, name, u"%=#");
  line += " = ";
  AppendEscaped(line, data, u"%");
  return line + '\n';
}

std::optional<Registry::Value> ReadLine(NarrowText line) {
  const std::size_t equals = line.find('=');
  if (equals == line.npos || Trim(line).starts_with('#')) return std::nullopt;
  return Registry::Value{CNameValuePairs::URLStrDecode(Trim(line.substr(0, equals))),
                         CNameValuePairs::URLStrDecode(Trim(line.substr(equals + 1)))};
}

ZQArray<SAnsiString> Lines(NarrowText content) {
  ZQArray<SAnsiString> lines = SplitString(content, '\n');
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// `content` with `replacement` in the place of the value's lines, or at the end if it has none.
SAnsiString WithLine(NarrowText content, WideText name, SAsciiString replacement) {
  SAnsiString changed;
  for (const SAnsiString& line : Lines(content)) {
    const auto value = ReadLine(line);
    const bool replaced = value && value->name.equalsNoCase(name);
    changed += replaced ? std::exchange(replacement, {}) : line + '\n';
  }
  return changed + replacement;
}

template <class Integer>
Integer ReadNumber(const Registry& key, WideText name, WideText fallback) {
  Integer number = 0;
  StringConvToInteger(key.ReadValue(name, fallback), number);
  return number;
}

}  // namespace

Registry::Registry(Hive hive, WideText key) : m_hive(hive) { AppendSubKey(key); }

Registry::~Registry() = default;

void Registry::AppendSubKey(WideText subKey) {
  for (const SWCharString& level : SStrTok(subKey, u"\\/")) {
    m_relativePath += '/';
    // With its dots escaped, no level can lead out of the root.
    AppendEscaped(m_relativePath, level.lowerCased(), u"%.");
  }
}

SAnsiString Registry::FilePath() const {
  const SWCharString root = m_hive == Hive::kUser ? UserRoot() : MachineRoot();
  if (root.empty()) return {};
  return SAnsiString() << root << (m_relativePath.empty() ? "/" : m_relativePath) << ".conf";
}

ZQArray<Registry::Value> Registry::EnumerateValues() const {
  ZQArray<Value> values;
  ZQSet<SWCharStringCI> seen;
  for (const SAnsiString& line : Lines(ReadWholeFile(FilePath()).value_or(""))) {
    auto value = ReadLine(line);
    if (value && seen.insert(value->name).second) values.push_back(std::move(*value));
  }
  return values;
}

SWCharString Registry::ReadValue(WideText name, WideText fallback) const {
  for (const Value& value : EnumerateValues()) {
    if (value.name.equalsNoCase(name)) return value.data;
  }
  return fallback;
}

bool Registry::WriteValue(WideText name, WideText data) const {
  return UpdateFile(
      FilePath(), [&](NarrowText content) { return WithLine(content, name, ToLine(name, data)); });
}

bool Registry::DeleteValue(WideText name) const {
  return UpdateFile(FilePath(), [&](NarrowText content) { return WithLine(content, name, {}); });
}

Registry_SocksServers SocksServerRegistry::ReadServers() const {
  Registry_SocksServers servers;
  while (true) {
    Registry key = *this;
    key.AppendSubKey(SWCharString() << servers.size() + 1);
    const SWCharString host = key.ReadValue(u"Host");
    if (host.empty()) return servers;
    const SWCharString user = key.ReadValue(u"User");
    servers.push_back({.version = ReadNumber<std::uint32_t>(key, u"Version", u"5"),
                       .host = host,
                       .port = ReadNumber<std::int32_t>(key, u"Port", u"1080"),
                       .authenticate = !user.empty(),
                       .user = user,
                       .password = key.ReadValue(u"Password")});
  }
}

}  // namespace Nimbra500
