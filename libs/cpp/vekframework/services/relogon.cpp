#include "vekframework/services/relogon.h"

#include <atomic>

#include "vekframework/core/framework_errors.h"

namespace Veklibhelper500 {
namespace {

constinit std::atomic<RelogonMaker> g_maker = nullptr;

}  // namespace

RelogonMaker InstallRelogon(RelogonMaker maker) { return g_maker.exchange(maker); }

RelogonPtr NewRelogon() {
  const RelogonMaker maker = g_maker;
  return maker ? MapOutOfMemory(maker) : nullptr;
}

}  // namespace Veklibhelper500
