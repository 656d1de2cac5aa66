/*
 * Holds both ends of a remote call for one test interface. On the client side, a Store method
 * passes its own member pointer, its operation name and its arguments to OBCall. On the server
 * side, Store_skel finds the handler for the incoming operation name, and that calls the same
 * virtual method, which a servant overrides.
 */
#pragma once

// A small interface, written by hand in the form that the IDL compiler gives.

#include "platform/broker/call.h"
#include "platform/broker/skeleton.h"
#include "platform/broker/union.h"

struct Row {
  CORBA_WString_var name;
  CORBA_Any value;
};
using Rows = OBVarSeq<Row>;

// The wire carries no field names, so writing and reading must list the fields in the same order.
inline void OBMarshal(const Row& v, OBOutput& out) { OBMarshalFields(out, v.name, v.value); }
inline void OBUnmarshal(Row& v, OBInput& in) { OBUnmarshalFields(in, v.name, v.value); }

class Refused : public OBUserException<Refused> {
 public:
  static constexpr char _OB_id[] = "IDL:Refused:1.0";
  CORBA_Double code{};
  CORBA_WString_var why;
  void _OB_marshal(OBOutput& out) const override { OBMarshalFields(out, code, why.view()); }
  void _OB_unmarshal(OBInput& in) override { OBUnmarshalFields(in, code, why); }
};

class Store : public virtual CORBA_Object {
 public:
  static constexpr char _OB_id[] = "IDL:Store:1.0";
  static Store* _narrow(CORBA_Object* object) { return OBNarrow<Store>(object); }
  const char* _OB_typeId() const override { return _OB_id; }
  void* _OB_narrowHelp(const char* id) const override {
    return OBNarrowHelp<CORBA_Object>(this, id);
  }

  virtual Rows* echo(const Rows& rows, CORBA_Long& count) {
    return OBCall<&Store::echo>(*this, "echo", rows, count);
  }
  // Does what `command` names; see StoreServant.
  virtual char* run(const char* command) {
    // Refused is named here and again in the handler table, as the one user exception that run
    // declares. An exception has to be in both places to travel as itself.
    return OBCall<&Store::run, Refused>(*this, "run", command);
  }
  virtual Store* open(bool kept) { return OBCall<&Store::open>(*this, "open", kept); }
  virtual bool visit(Store* other, char*& answer) {
    return OBCall<&Store::visit>(*this, "visit", other, answer);
  }
  // Oneway: there is no reply, so the caller does not learn whether or when it ran.
  virtual void post(CORBA_Double amount) { OBCallOneway<&Store::post>(*this, "post", amount); }
};

class Store_skel : public virtual Store, public virtual CORBA_Object_skel {
 public:
  bool _OB_dispatch(OBServerRequest& request) override {
    // The names must match those that the stubs pass to OBCall.
    static constexpr OBHandler kHandlers[] = {
        {"echo", OBUpcall<&Store::echo>},   {"open", OBUpcall<&Store::open>},
        {"post", OBUpcall<&Store::post>},   {"run", OBUpcall<&Store::run, Refused>},
        {"visit", OBUpcall<&Store::visit>},
    };
    return _OB_dispatchTo(kHandlers, request);
  }
};
