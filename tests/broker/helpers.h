#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/broker/ior.h"
#include "platform/broker/orb.h"
#include "store.h"
#include "support/child_process.h"

// Blanks between the digits are for the reader.
inline OBFixSeq<CORBA_Octet> Octets(std::string hex) {
  std::erase(hex, ' ');
  return OBAsciiToOctets(hex);
}

template <class T>
T Read(const std::string& hex, bool bigEndian = false) {
  const OBFixSeq<CORBA_Octet> octets = Octets(hex);
  OBInput in(octets, bigEndian);
  T value;
  OBUnmarshal(value, in);
  EXPECT_EQ(in.AtHand(), 0u);
  return value;
}

template <class T>
std::string Written(const T& value) {
  OBOutput out;
  OBMarshal(value, out);
  return OBOctetsToAscii(out.Octets());
}

inline std::string Hex(const std::string& spaced) { return OBOctetsToAscii(Octets(spaced)); }

// The exception that `action` must throw.
template <class Exception, class Action>
Exception Caught(Action action) {
  try {
    action();
  } catch (const Exception& exception) {
    return exception;
  }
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

struct Server {
  explicit Server(const std::vector<std::string>& properties = {})
      : process(test_support::BuiltProgram("broker_server"), properties) {}

  test_support::ChildProcess process;
  const std::string reference = process.ReadLine().value();
  const OBObjVar<Store> store = StoreAt(reference);
};
