#pragma once

#include "platform/broker/exception.h"
#include "platform/broker/internal/omni.h"

namespace broker {

// Throws our exception for omniORB's, with a reason composed from it. A time-out becomes
// CORBA_NO_RESPONSE, and one that we have no class for CORBA_UNKNOWN.
[[noreturn]] void RaiseOurs(const CORBA::SystemException& exception);

// Throws omniORB's exception for ours.
[[noreturn]] void RaiseTheirs(const CORBA_SystemException& exception);

// Runs `action`, which uses omniORB, so that only our own system exceptions come out.
template <class Action>
decltype(auto) Translated(Action&& action) {
  try {
    return action();
  } catch (const CORBA::SystemException& exception) {
    RaiseOurs(exception);
  } catch (const omniORB::fatalException& exception) {
    throw CORBA_INTERNAL(exception.errmsg(), 0, CORBA_COMPLETED_MAYBE);
  }
}

// Runs `action` once the servant has done its work, so that a failure of ours says so.
template <class Action>
void AfterCompletion(Action&& action) {
  try {
    action();
  } catch (CORBA_SystemException& exception) {
    exception.completed(CORBA_COMPLETED_YES);
    throw;
  }
}

}  // namespace broker
