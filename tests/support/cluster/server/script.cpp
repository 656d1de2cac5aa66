#include "support/cluster/server/script.h"

#include <algorithm>
#include <csignal>

#include "idl/ImplServ.h"

using namespace Nimbra500;

namespace test_support {
namespace {

[[noreturn]] void ThrowSystemException(const std::string& wanted) {
#define THROW_IF_WANTED(name) \
  if (wanted == #name) throw CORBA_##name();
  OB_PLAIN_SYSTEM_EXCEPTIONS(THROW_IF_WANTED)
  THROW_IF_WANTED(COMM_FAILURE)
#undef THROW_IF_WANTED
  throw std::invalid_argument("no system exception is called " + wanted);
}

}  // namespace

Script::Script(const std::string& journalPath) {
  if (!journalPath.empty()) m_journal.open(journalPath, std::ios::app);
}

void Script::Add(const std::string& pattern, const Fault& fault) {
  const std::lock_guard lock(m_mutex);
  if (fault.times > 0) m_orders.push_back({pattern, fault});
}

void Script::Heal() {
  const std::lock_guard lock(m_mutex);
  m_orders.clear();
  ++m_healings;
  m_healed.notify_all();
}

std::optional<Fault::Oddity> Script::Enter(const std::string& operation, const Words& arguments) {
  std::unique_lock lock(m_mutex);
  if (m_journal.is_open()) m_journal << JoinWords({operation}) + JoinWords(arguments) << std::endl;

  const std::optional<Fault> fault = TakeFault(operation, arguments);
  if (!fault) return {};
  switch (fault->kind) {
    case Fault::kDie:
    case Fault::kFreeze:
      std::raise(fault->kind == Fault::kDie ? SIGKILL : SIGSTOP);
      return {};
    case Fault::kHang:
      m_healed.wait(lock, [this, before = m_healings] { return m_healings != before; });
      return {};
    case Fault::kRaise:
      ThrowSystemException(fault->text);
    case Fault::kAbuse:
      ThrowAbuse(fault->code, fault->text);
    case Fault::kRefuse:
      ThrowRefusal(fault->text);
    case Fault::kAnswer:
      break;
  }
  return static_cast<Fault::Oddity>(fault->code);
}

std::optional<Fault> Script::TakeFault(const std::string& operation, const Words& arguments) {
  const auto order = std::ranges::find_if(
      m_orders, [&](const Order& each) { return TakesCall(each.pattern, operation, arguments); });
  if (order == m_orders.end()) return {};
  if (order->fault.spared > 0) {
    --order->fault.spared;
    return {};
  }
  const Fault fault = order->fault;
  if (--order->fault.times == 0) m_orders.erase(order);
  return fault;
}

void ThrowAbuse(int code, const std::string& details) {
  throw VEK_vek_abuse(static_cast<VEK_err_num>(code), {}, ToSWCharString(details).c_str(), {});
}

void ThrowRefusal(const std::string& reason) {
  throw ImplServ_QUVAFactory::connection_failure(1, VEK_sev_error, ToSWCharString(reason).c_str());
}

}  // namespace test_support
