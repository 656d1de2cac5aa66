#include "platform/windows/error_info.h"

#include <utility>

namespace {

thread_local std::optional<ComErrorInfo> t_errorInfo;

}  // namespace

void SetErrorInfo(ComErrorInfo info) { t_errorInfo = std::move(info); }

std::optional<ComErrorInfo> GetErrorInfo() { return std::exchange(t_errorInfo, std::nullopt); }
