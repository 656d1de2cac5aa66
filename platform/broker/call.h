#pragma once

// A generated stub is one line: the operation, the exceptions that it raises, its name on the wire
// and its parameters.
//
//   Rows* Store::find(const CORBA_WChar* query, CORBA_Long& total) {
//     return OBCall<&Store::find, Refused>(*this, "find", query, total);
//   }
//   void Store::ping(CORBA_Long id) { OBCallOneway<&Store::ping>(*this, "ping", id); }
//
// Out parameters are set only once the whole reply has been read, and what they held is not freed.
// A failed call thus leaves nothing behind, and a caller that retries can simply call again.

#include "platform/broker/operation.h"

// One call, as the broker sees it.
class VEK_API OBRequest {
 public:
  virtual void WriteArguments(OBOutput& out) const = 0;
  virtual void ReadResults(OBInput& in) = 0;

 protected:
  ~OBRequest() = default;
};

struct OBOperation {
  const char* name;
  std::size_t nameSize;  // with the terminating null
  const OBRaises& raises;
  bool oneway;
};

// Sends the request and, unless it is a oneway, reads the reply. It follows up to 32 forwards, and
// sends again only what the server cannot have run. Raises:
//   CORBA_NO_IMPLEMENT   the target is unbound
//   CORBA_TRANSIENT      no connection could be made, or the forwards did not end
//   CORBA_COMM_FAILURE   the connection broke
//   CORBA_NO_RESPONSE    the time-out passed
//   CORBA_UNKNOWN        the reply holds a user exception that the operation does not declare
// or whatever the reply holds.
VEK_API void OBInvoke(const CORBA_Object& target, const OBOperation& operation, OBRequest& request);

// An in parameter of a call.
template <class P>
struct OBCallParameter {
  explicit OBCallParameter(P from) : argument(from) {}
  void Write(OBOutput& out) const { OBMarshal(argument, out); }
  void Read(OBInput&) {}
  void Commit() {}

  P argument;
};

template <OBOutParameter P>
struct OBCallParameter<P> {
  explicit OBCallParameter(P to) : target(to) {}
  void Write(OBOutput&) const {}
  void Read(OBInput& in) { returned.Read(in); }
  void Commit() { target = returned.Take(); }

  P target;
  OBReturned<std::remove_reference_t<P>> returned;
};

// Operations of one signature share this code.
template <class R, class... P>
class OBRequestOf final : OBRequest {
 public:
  VEK_HOT static R Run(const CORBA_Object& target, const OBOperation& operation, P... arguments) {
    OBRequestOf request(arguments...);
    OBInvoke(target, operation, request);
    std::apply([](auto&... each) { (each.Commit(), ...); }, request.m_parameters);
    return request.m_result.Take();
  }

 private:
  explicit OBRequestOf(P... arguments) : m_parameters(OBCallParameter<P>(arguments)...) {}

  VEK_HOT void WriteArguments(OBOutput& out) const override {
    std::apply([&](auto&... each) { (each.Write(out), ...); }, m_parameters);
  }

  VEK_HOT void ReadResults(OBInput& in) override {
    m_result.Read(in);
    std::apply([&](auto&... each) { (each.Read(in), ...); }, m_parameters);
  }

  OBReturned<R> m_result;
  std::tuple<OBCallParameter<P>...> m_parameters;
};

template <auto Method, class... Exceptions, std::size_t N, class... Arguments>
auto OBCall(const CORBA_Object& target, const char (&name)[N], Arguments&... arguments) {
  using Request = typename OBSignature<decltype(Method)>::template Apply<OBRequestOf>;
  return Request::Run(target, {name, N, OBRaisesOf<Exceptions...>::kList, false}, arguments...);
}

template <auto Method, std::size_t N, class... Arguments>
void OBCallOneway(const CORBA_Object& target, const char (&name)[N], Arguments&... arguments) {
  using Request = typename OBSignature<decltype(Method)>::template Apply<OBRequestOf>;
  Request::Run(target, {name, N, OBRaisesOf<>::kList, true}, arguments...);
}
