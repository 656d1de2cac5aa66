/*
 * Gives the broker tests a running server and short forms for common calls. A Server starts the
 * child process, reads the reference it prints and turns that into a store to call.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "octets.h"
#include "platform/broker/orb.h"
#include "store.h"
#include "support/child_process.h"

// The exception that `action` must throw.
template <class Exception, class Action>
Exception Caught(Action action) {
  try {
    action();
  } catch (const Exception& exception) {
    return exception;
  }
  // The test goes on with a default exception, so its later checks may fail too.
  ADD_FAILURE() << "no " << Exception::_OB_id;
  return {};
}

inline std::string Command(Store* store, const char* command) {
  return CORBA_String_var(store->run(command)).in();
}

// A reference that has not been checked, so that making it makes no call.
inline OBObjVar<Store> StoreAt(const std::string& reference) {
  const CORBA_ORB_var orb = CORBA_ORB_init();
  return OBUncheckedNarrow<Store>(CORBA_Object_var(orb->string_to_object(reference.c_str())));
}

inline CORBA_PolicyList Policy(CORBA_PolicyType type, CORBA_ULong value) {
  CORBA_Any any;
  any <<= value;
  return {CORBA_ORB_var(CORBA_ORB_init())->create_policy(type, any)};
}

// The order of the members matters: the reference is read from the running process, and the store
// is made from the reference.
struct Server {
  explicit Server(const std::vector<std::string>& properties = {})
      : process(test_support::BuiltProgram("broker_server"), properties) {}

  test_support::ChildProcess process;
  const std::string reference = process.ReadLine().value();
  const OBObjVar<Store> store = StoreAt(reference);
};
