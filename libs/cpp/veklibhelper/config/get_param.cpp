#include <optional>

#include "veklibhelper/zqconfighelper.h"

namespace Veklibhelper500::ZQConfigHelper {

using namespace Nimbra500;

namespace {

enum class Source { kDesired, kLastGood, kDefault };

// The validator's answer to one candidate, and what becomes of the candidate if that is 0.
template <class T>
struct Verdict {
  std::int32_t errorId;
  T recorded;
  T returned;
};

template <class T>
struct PlainJudge {
  Verdict<T> operator()(T candidate, Source) const {
    const std::int32_t errorId = validator ? validator(candidate, context) : 0;
    return {errorId, candidate, candidate};
  }

  Validator<T> validator;
  void* context;
};

struct TextJudge {
  Verdict<SWCharString> operator()(const SWCharString& configured, Source source) const {
    if (!placeholders || source != Source::kDesired) return plain(configured, source);
    const SWCharString expanded = ReplacePlaceholders(configured, *placeholders);
    Verdict<SWCharString> verdict = plain(expanded, source);
    if (verdict.returned == expanded) verdict.recorded = verdict.returned = configured;
    return verdict;
  }

  PlainJudge<SWCharString> plain;
  const PlaceholderMap* placeholders;
};

struct PathJudge {
  Verdict<SWCharString> operator()(const SWCharString& configured, Source source) const {
    const SWCharString path = NormalizeFilePath(ReplacePlaceholders(configured, placeholders));
    Verdict<SWCharString> verdict = plain(path, source);
    verdict.recorded = configured;
    return verdict;
  }

  PlainJudge<SWCharString> plain;
  const PlaceholderMap& placeholders;
};

// Judges candidates until one is accepted, and remembers the refusal that is to be reported.
template <class T>
struct Choice {
  void Offer(const T& candidate, Source source, const auto& judge) {
    if (accepted) return;
    const Verdict<T> verdict = judge(candidate, source);
    if (verdict.errorId == 0) {
      accepted = verdict;
    } else if (errorId == 0 && source != Source::kDefault) {
      errorId = verdict.errorId;
      badValue = candidate;
    }
  }

  std::optional<Verdict<T>> accepted;
  std::int32_t errorId = 0;
  T badValue{};
};

template <class T>
bool Apply(const SWCharString& name, const ZQConfigParamSetUnion& params, ZQCABParamSet& actual,
           const auto& judge, bool needsRestart, const std::type_identity_t<T>* defaultValue,
           T& value) {
  T desired{}, lastGood{};
  const bool hasLastGood = params.getParamLastGoodValue(name, lastGood);

  Choice<T> choice;
  if (params.getParamDesiredValue(name, desired)) choice.Offer(desired, Source::kDesired, judge);
  if (hasLastGood) choice.Offer(lastGood, Source::kLastGood, judge);
  if (defaultValue) choice.Offer(*defaultValue, Source::kDefault, judge);
  if (!choice.accepted && !hasLastGood) return false;

  ZQCABScalarParam<T>* param = nullptr;
  actual.setParam(name, param);
  param->setErrorInfo(choice.badValue, choice.errorId);
  param->setNeedsRestartToChange(needsRestart);
  if (!choice.accepted) return false;
  param->setValue(choice.accepted->recorded);
  value = choice.accepted->returned;
  return true;
}

}  // namespace

bool GetParam(SWCharString name, const ZQConfigParamSetUnion& params, ZQCABParamSet& actual,
              Validator<std::int32_t> validator, bool needsRestart, void* context,
              std::int32_t& value) {
  const PlainJudge<std::int32_t> judge{validator, context};
  return Apply(name, params, actual, judge, needsRestart, nullptr, value);
}

bool GetParam(SWCharString name, const ZQConfigParamSetUnion& params, ZQCABParamSet& actual,
              Validator<std::int32_t> validator, bool needsRestart,
              const std::int32_t& defaultValue, void* context, std::int32_t& value) {
  const PlainJudge<std::int32_t> judge{validator, context};
  return Apply(name, params, actual, judge, needsRestart, &defaultValue, value);
}

bool GetParam(SWCharString name, const ZQConfigParamSetUnion& params, ZQCABParamSet& actual,
              Validator<double> validator, bool needsRestart, void* context, double& value) {
  const PlainJudge<double> judge{validator, context};
  return Apply(name, params, actual, judge, needsRestart, nullptr, value);
}

bool GetParam(SWCharString name, const ZQConfigParamSetUnion& params, ZQCABParamSet& actual,
              Validator<double> validator, bool needsRestart, const double& defaultValue,
              void* context, double& value) {
  const PlainJudge<double> judge{validator, context};
  return Apply(name, params, actual, judge, needsRestart, &defaultValue, value);
}

bool GetParam(SWCharString name, const ZQConfigParamSetUnion& params, ZQCABParamSet& actual,
              Validator<SWCharString> validator, bool needsRestart, void* context,
              SWCharString& value, const PlaceholderMap* placeholders) {
  const TextJudge judge{{validator, context}, placeholders};
  return Apply(name, params, actual, judge, needsRestart, nullptr, value);
}

bool GetParam(SWCharString name, const ZQConfigParamSetUnion& params, ZQCABParamSet& actual,
              Validator<SWCharString> validator, bool needsRestart,
              const SWCharString& defaultValue, void* context, SWCharString& value,
              const PlaceholderMap* placeholders) {
  const TextJudge judge{{validator, context}, placeholders};
  return Apply(name, params, actual, judge, needsRestart, &defaultValue, value);
}

bool GetPathParam(SWCharString name, const ZQConfigParamSetUnion& params, ZQCABParamSet& actual,
                  const PlaceholderMap& placeholders, Validator<SWCharString> validator,
                  bool needsRestart, void* context, SWCharString& value) {
  const PathJudge judge{{validator, context}, placeholders};
  return Apply(name, params, actual, judge, needsRestart, nullptr, value);
}

bool GetPathParam(SWCharString name, const ZQConfigParamSetUnion& params, ZQCABParamSet& actual,
                  const PlaceholderMap& placeholders, Validator<SWCharString> validator,
                  bool needsRestart, const SWCharString& defaultValue, void* context,
                  SWCharString& value) {
  const PathJudge judge{{validator, context}, placeholders};
  return Apply(name, params, actual, judge, needsRestart, &defaultValue, value);
}

}  // namespace Veklibhelper500::ZQConfigHelper
