#pragma once

#include <map>
#include <mutex>

#include "platform/base/mutex.h"
#include "platform/broker/any.h"

using CORBA_PolicyType = CORBA_ULong;
using CORBA_PolicyTypeSeq = OBFixSeq<CORBA_PolicyType>;

// Unsigned long: the profile tag of the only protocol that calls may use. Any other call is not
// sent, and raises CORBA_COMM_FAILURE.
inline constexpr CORBA_PolicyType OB_PROTOCOL_POLICY = 1;
// Boolean: references to one server share its connections. They always do.
inline constexpr CORBA_PolicyType OB_CONNECTION_REUSE_POLICY = 2;
// Boolean: the call after a broken connection makes a new one. It always does.
inline constexpr CORBA_PolicyType OB_RECONNECT_POLICY = 3;
// Unsigned long: the milliseconds that a call may take, connecting included; 0 for no limit.
inline constexpr CORBA_PolicyType OB_TIMEOUT_POLICY = 4;
// Unsigned long: the most connections to a server that is not yet in use. Further calls share them,
// and a time-out then breaks the other calls on its connection too. Without a limit, and always in
// a process that has SSL set up, each call under way has a connection to itself.
inline constexpr CORBA_PolicyType OB_CONNECTIONPOOL_POLICY = 5;

// A setting that never changes. CORBA_ORB::create_policy makes them.
class VEK_API CORBA_Policy : public OBLocalObject<CORBA_Policy> {
 public:
  CORBA_Policy(CORBA_PolicyType type, CORBA_ULong value) : m_type(type), m_value(value) {}

  CORBA_PolicyType policy_type() const { return m_type; }

  // A boolean is 0 or 1.
  CORBA_ULong value() const { return m_value; }

 private:
  CORBA_PolicyType m_type;
  CORBA_ULong m_value;
};

class VEK_API OB_ProtocolPolicy : public OBLocalObject<OB_ProtocolPolicy, CORBA_Policy> {
 public:
  explicit OB_ProtocolPolicy(CORBA_ULong tag) : OBLocalObject(OB_PROTOCOL_POLICY, tag) {}
};

// The policies of every reference that has none of its own: the initial reference
// "ORBPolicyManager". There is one per process. Any thread may use it; a change holds from the next
// call on, for references that exist already too. A new ORB, made when none is held, starts with
// none.
class VEK_API CORBA_PolicyManager : public OBLocalObject<CORBA_PolicyManager> {
 public:
  // Borrowed, and never destroyed.
  static CORBA_PolicyManager& _OB_instance();

  // A nil policy raises CORBA_BAD_PARAM and changes nothing.
  void set_policy_overrides(const CORBA_PolicyList& policies,
                            CORBA_SetOverrideType how = CORBA_SET_OVERRIDE);
  void remove_policy_overrides(const CORBA_PolicyTypeSeq& types);

  // Nil when none is set. The caller releases it.
  CORBA_Policy* get_policy_override(CORBA_PolicyType type) const;

 private:
  CORBA_PolicyManager() = default;

  // Guards the overrides. A reader gets its own reference to a policy, which stays unchanged.
  mutable Nimbra500::Mutex m_mutex;
  std::map<CORBA_PolicyType, OBObjVar<CORBA_Policy>> m_policies VEK_GUARDED_BY(m_mutex);
};

using CORBA_Policy_var = OBObjVar<CORBA_Policy>;
using CORBA_PolicyManager_var = OBObjVar<CORBA_PolicyManager>;
