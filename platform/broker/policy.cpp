#include "platform/broker/policy.h"

#include "platform/broker/internal/engine.h"

CORBA_PolicyManager& CORBA_PolicyManager::_OB_instance() {
  static auto* const manager = new CORBA_PolicyManager;
  return *manager;
}

void CORBA_PolicyManager::set_policy_overrides(const CORBA_PolicyList& policies,
                                               CORBA_SetOverrideType how) {
  for (const CORBA_Policy* policy : policies) {
    if (!policy) OBRaiseBadParam("a policy is nil");
  }
  const std::lock_guard lock(m_mutex);
  if (how == CORBA_SET_OVERRIDE) m_policies.clear();
  for (const CORBA_Policy_var& policy : policies) m_policies[policy->policy_type()] = policy;
  broker::ApplyPolicies(m_policies);
}

void CORBA_PolicyManager::remove_policy_overrides(const CORBA_PolicyTypeSeq& types) {
  const std::lock_guard lock(m_mutex);
  for (const CORBA_PolicyType type : types) m_policies.erase(type);
  broker::ApplyPolicies(m_policies);
}

CORBA_Policy* CORBA_PolicyManager::get_policy_override(CORBA_PolicyType type) const {
  const std::lock_guard lock(m_mutex);
  const auto found = m_policies.find(type);
  return found == m_policies.end() ? nullptr : OBShare(found->second.in());
}
