#pragma once

// All of the configuration model, and the functions with which a server applies one parameter.

#include <cstdint>
#include <map>

#include "veklibhelper/zqconfig_actual_builder.h"
#include "veklibhelper/zqconfig_builder.h"
#include "veklibhelper/zqconfig_reader.h"
#include "veklibhelper/zqconfig_union.h"

namespace Veklibhelper500::ZQConfigHelper {

// Backslashes to slashes, and slashes to backslashes.
VEK_API Nimbra500::SWCharString NormalizeFilePath(const Nimbra500::SWCharString& path);
VEK_API Nimbra500::SWCharString DeNormalizeFilePath(const Nimbra500::SWCharString& path);

using PlaceholderMap = std::map<Nimbra500::SWCharString, Nimbra500::SWCharString>;

inline constexpr int kPlaceholdersReplaced = 0;
inline constexpr int kUnknownPlaceholder = 1;  // Only this one sets `badName`.
inline constexpr int kUnclosedPlaceholder = 2;

// Replaces each "%NAME%" by the map's text, which is not expanded in turn, and each "%%" by "%".
// After an error, and with an empty map, the result is `text` as it is.
VEK_API int ReplacePlaceholdersEx(const Nimbra500::SWCharString& text,
                                  const PlaceholderMap& placeholders,
                                  Nimbra500::SWCharString& result,
                                  Nimbra500::SWCharString& badName);
VEK_API Nimbra500::SWCharString ReplacePlaceholders(const Nimbra500::SWCharString& text,
                                                    const PlaceholderMap& placeholders);

// The reverse, with a map from texts to names. Where two of the texts overlap, the one that comes
// first in the map wins, not the longer.
VEK_API Nimbra500::SWCharString InsertPlaceholders(const Nimbra500::SWCharString& text,
                                                   const PlaceholderMap& namesByText);

// Gives 0 to accept `value`, which it may rewrite, or else the id of the error. Null accepts all.
template <class T>
using Validator = std::int32_t (*)(T& value, void* context);

// Offers the validator the desired value, the last good one and the default, in this order; a value
// of another type counts as missing. The first that it accepts goes to `value`, and the result is
// true.
//
// `actual` gets that value and `needsRestart`, with the first refusal other than the default's. But
// if nothing is accepted and there is no last good value, it is left alone. Throws
// `ZQCIncompatibleTypeException` if it has the parameter with another type.
VEK_API bool GetParam(Nimbra500::SWCharString name, const ZQConfigParamSetUnion& params,
                      ZQCABParamSet& actual, Validator<std::int32_t> validator, bool needsRestart,
                      void* context, std::int32_t& value);
VEK_API bool GetParam(Nimbra500::SWCharString name, const ZQConfigParamSetUnion& params,
                      ZQCABParamSet& actual, Validator<std::int32_t> validator, bool needsRestart,
                      const std::int32_t& defaultValue, void* context, std::int32_t& value);
VEK_API bool GetParam(Nimbra500::SWCharString name, const ZQConfigParamSetUnion& params,
                      ZQCABParamSet& actual, Validator<double> validator, bool needsRestart,
                      void* context, double& value);
VEK_API bool GetParam(Nimbra500::SWCharString name, const ZQConfigParamSetUnion& params,
                      ZQCABParamSet& actual, Validator<double> validator, bool needsRestart,
                      const double& defaultValue, void* context, double& value);

// With `placeholders`, the validator sees the desired text expanded. Unless it rewrites that, the
// caller and `actual` still get the text as configured.
VEK_API bool GetParam(Nimbra500::SWCharString name, const ZQConfigParamSetUnion& params,
                      ZQCABParamSet& actual, Validator<Nimbra500::SWCharString> validator,
                      bool needsRestart, void* context, Nimbra500::SWCharString& value,
                      const PlaceholderMap* placeholders);
VEK_API bool GetParam(Nimbra500::SWCharString name, const ZQConfigParamSetUnion& params,
                      ZQCABParamSet& actual, Validator<Nimbra500::SWCharString> validator,
                      bool needsRestart, const Nimbra500::SWCharString& defaultValue, void* context,
                      Nimbra500::SWCharString& value, const PlaceholderMap* placeholders);

// The validator and the caller get each path expanded and with "/" for a separator, ready to be
// opened. `actual` always gets it as configured.
VEK_API bool GetPathParam(Nimbra500::SWCharString name, const ZQConfigParamSetUnion& params,
                          ZQCABParamSet& actual, const PlaceholderMap& placeholders,
                          Validator<Nimbra500::SWCharString> validator, bool needsRestart,
                          void* context, Nimbra500::SWCharString& value);
VEK_API bool GetPathParam(Nimbra500::SWCharString name, const ZQConfigParamSetUnion& params,
                          ZQCABParamSet& actual, const PlaceholderMap& placeholders,
                          Validator<Nimbra500::SWCharString> validator, bool needsRestart,
                          const Nimbra500::SWCharString& defaultValue, void* context,
                          Nimbra500::SWCharString& value);

}  // namespace Veklibhelper500::ZQConfigHelper
