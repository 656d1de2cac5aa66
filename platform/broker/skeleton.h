#pragma once

// A generated skeleton declares its operations pure, and dispatches through a table of all of them,
// inherited ones too, in strcmp order. A handler is one line:
//
//   class VEK_API Store_skel : public virtual Store, public virtual CORBA_Object_skel {
//    public:
//     Rows* find(const CORBA_WChar* query, CORBA_Long& total) override = 0;
//     void ping(CORBA_Long id) override = 0;
//     bool _OB_dispatch(OBServerRequest& request) override;
//   };
//   bool Store_skel::_OB_dispatch(OBServerRequest& request) {
//     static constexpr OBHandler kHandlers[] = {
//         {"find", OBUpcall<&Store::find, Refused>},
//         {"ping", OBUpcall<&Store::ping>},
//     };
//     return _OB_dispatchTo(kHandlers, request);
//   }

#include "platform/broker/operation.h"

// One upcall, as the broker sees it.
class VEK_API OBUpcallSteps {
 public:
  // False when the request carries nothing to read.
  virtual bool HasArguments() const = 0;
  virtual void ReadArguments(OBInput& in) = 0;
  virtual void Invoke() = 0;
  virtual void WriteResults(OBOutput& out) const = 0;

 protected:
  ~OBUpcallSteps() = default;
};

// A request that waits to be served.
class VEK_API OBServerRequest {
 public:
  virtual const char* Operation() const = 0;

  // Runs the steps and sends the reply. A system exception or one of `raises` reaches the caller as
  // it is, and any other exception as CORBA_UNKNOWN.
  virtual void Serve(OBUpcallSteps& steps, const OBRaises& raises) = 0;

 protected:
  ~OBServerRequest() = default;
};

struct OBHandler {
  const char* operation;
  void (*upcall)(CORBA_Object& servant, OBServerRequest& request);
};

// The base of servants. Requests arrive on the broker's threads, several at once.
//
// A servant is connected when its reference first leaves the process. That does NOT keep it alive:
// someone must hold a reference, and the last release disconnects it. To leave that to the broker,
// call CORBA_ORB::connect, which holds one until CORBA_ORB::disconnect. Each upcall holds a
// reference too, so a servant may disconnect or release itself in one.
class VEK_API CORBA_Object_skel : public virtual CORBA_Object {
 public:
  ~CORBA_Object_skel() override;

  bool _non_existent() override;
  bool _is_local() const override;
  std::shared_ptr<OBBinding> _OB_binding() const override;

  // Serves the request. False for an unknown operation, whose caller gets CORBA_BAD_OPERATION. This
  // class answers the operations that every object has.
  virtual bool _OB_dispatch(OBServerRequest& request);

  // The position of `name` in the sorted table, or -1.
  static CORBA_Long _OB_findOperation(const char* name, std::span<const OBHandler> table);

 protected:
  CORBA_Object_skel() = default;

  // Runs the handler for the request; what the table lacks goes to this class's own `_OB_dispatch`.
  bool _OB_dispatchTo(std::span<const OBHandler> table, OBServerRequest& request);
};

// An in parameter of an upcall: a value, a text or a reference, freed after the call.
template <class P>
struct OBUpcallParameter {
  using Bare = std::remove_cvref_t<P>;
  using Held = std::conditional_t<std::is_pointer_v<Bare>,
                                  std::remove_const_t<std::remove_pointer_t<Bare>>*, Bare>;
  static constexpr bool kIsRead = true;

  void Read(OBInput& in) { held.Read(in); }
  P Argument() { return held.value; }
  void Write(OBOutput&) const {}

  OBReturned<Held> held;
};

template <OBOutParameter P>
struct OBUpcallParameter<P> {
  static constexpr bool kIsRead = false;
  void Read(OBInput&) {}
  P Argument() { return held.Place(); }
  void Write(OBOutput& out) const { held.Write(out); }

  OBReturned<std::remove_reference_t<P>> held;
};

template <class Interface, class R, class... P>
class OBUpcallOf final : public OBUpcallSteps {
 public:
  OBUpcallOf(Interface& servant, R (Interface::*method)(P...))
      : m_servant(servant), m_method(method) {}

  VEK_HOT bool HasArguments() const override { return (OBUpcallParameter<P>::kIsRead || ...); }

  VEK_HOT void ReadArguments(OBInput& in) override {
    std::apply([&](auto&... each) { (each.Read(in), ...); }, m_parameters);
  }

  VEK_HOT void Invoke() override {
    const auto call = [this](auto&... each) { return (m_servant.*m_method)(each.Argument()...); };
    if constexpr (std::is_void_v<R>) {
      std::apply(call, m_parameters);
    } else {
      m_result.Place() = std::apply(call, m_parameters);
    }
  }

  VEK_HOT void WriteResults(OBOutput& out) const override {
    m_result.Write(out);
    std::apply([&](auto&... each) { (each.Write(out), ...); }, m_parameters);
  }

 private:
  Interface& m_servant;
  R (Interface::*m_method)(P...);
  OBReturned<R> m_result;
  std::tuple<OBUpcallParameter<P>...> m_parameters;
};

template <auto Method, class... Exceptions>
VEK_HOT void OBUpcall(CORBA_Object& servant, OBServerRequest& request) {
  using Interface = typename OBSignature<decltype(Method)>::Interface;
  OBUpcallOf steps(*static_cast<Interface*>(servant._OB_narrowHelp(Interface::_OB_id)), Method);
  request.Serve(steps, OBRaisesOf<Exceptions...>::kList);
}
