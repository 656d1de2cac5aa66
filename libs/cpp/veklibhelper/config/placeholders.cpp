#include <string_view>
#include <vector>

#include "platform/base/string_helper.h"
#include "platform/base/trace.h"
#include "veklibhelper/zqconfighelper.h"

namespace Veklibhelper500::ZQConfigHelper {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "zqconfighelper";

SWCharString Replaced(SWCharString text, WideText what, WideText replacement) {
  SStringHelper::replaceSubString(text, what, replacement);
  return text;
}

// A stretch of the original text, or the name of the placeholder that has taken one.
struct Piece {
  std::u16string_view text;
  bool isName;
};

std::vector<Piece> WithPlaceholder(const std::vector<Piece>& pieces, std::u16string_view key,
                                   std::u16string_view name) {
  std::vector<Piece> result;
  for (auto [text, isName] : pieces) {
    for (std::size_t at; !isName && (at = text.find(key)) != text.npos;) {
      result.push_back({text.substr(0, at), false});
      result.push_back({name, true});
      text.remove_prefix(at + key.size());
    }
    result.push_back({text, isName});
  }
  return result;
}

}  // namespace

SWCharString NormalizeFilePath(const SWCharString& path) { return Replaced(path, u"\\", u"/"); }

SWCharString DeNormalizeFilePath(const SWCharString& path) { return Replaced(path, u"/", u"\\"); }

int ReplacePlaceholdersEx(const SWCharString& text, const PlaceholderMap& placeholders,
                          SWCharString& result, SWCharString& badName) {
  result = text;
  if (placeholders.empty()) return kPlaceholdersReplaced;

  SWCharString expanded;
  std::u16string_view rest = text;
  for (std::size_t opening; (opening = rest.find(u'%')) != rest.npos;) {
    const std::size_t closing = rest.find(u'%', opening + 1);
    if (!VEK_ASSERT(closing != rest.npos, ReportedAs("0"))) return kUnclosedPlaceholder;

    expanded << rest.substr(0, opening);
    const SWCharString name = rest.substr(opening + 1, closing - opening - 1);
    if (name.empty()) {
      expanded << u'%';
    } else if (const auto known = placeholders.find(name); known != placeholders.end()) {
      expanded << known->second;
    } else {
      badName = name;
      return kUnknownPlaceholder;
    }
    rest.remove_prefix(closing + 1);
  }
  result = expanded << rest;
  return kPlaceholdersReplaced;
}

SWCharString ReplacePlaceholders(const SWCharString& text, const PlaceholderMap& placeholders) {
  SWCharString result, badName;
  ReplacePlaceholdersEx(text, placeholders, result, badName);
  return result;
}

SWCharString InsertPlaceholders(const SWCharString& text, const PlaceholderMap& namesByText) {
  std::vector<Piece> pieces = {{text, false}};
  for (const auto& [key, name] : namesByText) {
    if (!key.empty()) pieces = WithPlaceholder(pieces, key, name);
  }

  SWCharString result;
  for (const Piece& piece : pieces) {
    if (piece.isName) {
      result << u'%' << piece.text << u'%';
    } else {
      result << Replaced(piece.text, u"%", u"%%");
    }
  }
  return result;
}

}  // namespace Veklibhelper500::ZQConfigHelper
