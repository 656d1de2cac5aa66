#include "vekframework/location/server_state.h"

#include "platform/base/clock.h"
#include "veklibhelper/property_ids.h"

namespace Veklibhelper500 {
namespace {

bool HasLong(const BagPtr& bag, int id, std::int32_t wanted) {
  std::int32_t value = 0;
  return bag->GetPropLong(id, value) && value == wanted;
}

}  // namespace

bool IsReportedAlive(const BagPtr& server) {
  return HasLong(server, PropId::ZQ_SERVER_IS_ALIVE, 1);
}

bool IsReportedEnabled(const BagPtr& server) {
  int isDisabled = 0;
  return server->GetPropBoolean(PropId::ZQ_DISABLED, isDisabled) && !isDisabled;
}

bool HasValidity(const BagPtr& server, int validity) {
  return HasLong(server, PropId::ZQ_SERVER_VALID, validity);
}

void SetValidity(const BagPtr& server, int validity) {
  ReplaceProperty(*server, PropId::ZQ_SERVER_VALID, validity);
}

std::int32_t CurrentStamp() { return Nimbra500::STime::GetCurrentTime().GetTotalMilliseconds(); }

bool IsOlderThan(const BagPtr& server, std::uint32_t milliseconds, std::int32_t now) {
  std::int32_t stamp = 0;
  return !server->GetPropLong(PropId::ZQ_SERVER_TIMESTAMP, stamp) ||
         static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(stamp) > milliseconds;
}

}  // namespace Veklibhelper500
