#include "platform/broker/internal/adapter.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/base/environment.h"
#include "platform/broker/internal/binding.h"
#include "platform/broker/internal/engine.h"
#include "platform/broker/internal/translate.h"
#include "platform/broker/internal/upcall.h"

#include <omniORB4/internal/objectAdapter.h>

namespace broker {
namespace {

// These are omniORB's start-up options, but it reads them only when its first adapter is made.
void ApplyPlan(const ListeningPlan& plan) {
  using Options = omni::omniObjAdapter::Options;
  Options& options = omni::omniObjAdapter::options;
  for (Options::EndpointURI* earlier : options.endpoints) delete earlier;
  options.endpoints.erase(options.endpoints.begin(), options.endpoints.end());
  for (const Endpoint& endpoint : plan.endpoints) {
    options.endpoints.push_back(new Options::EndpointURI{endpoint.Uri().c_str(), false});
  }
  // omniORB's own ORBendPointPublish in the environment, which it has read by now, still names what
  // references give: a port where something else listens and passes the traffic on, say.
  if (Nimbra500::SEnv::GetEnv(u"ORBendPointPublish").empty()) {
    options.publish = plan.publish.c_str();
  }
}

[[noreturn]] void RaiseBindFailure(const Endpoint& endpoint) {
  CORBA_COMM_FAILURE failure("cannot listen at " + endpoint.Uri());
  failure._OB_setEndpoint(endpoint.host.empty() ? "0.0.0.0" : endpoint.host, endpoint.port,
                          endpoint.family);
  throw failure;
}

// Those that are bound, and those that are published.
std::vector<Endpoint> KnownEndpoints() {
  const omni::orbServer::EndpointList& uris = omni::omniObjAdapter::listMyEndpoints();
  std::vector<Endpoint> known;
  for (CORBA::ULong i = 0; i < uris.length(); ++i) {
    if (const auto place = Endpoint::Parse(uris[i].in())) known.push_back(*place);
  }
  return known;
}

PortableServer::POA_ptr Bind(CORBA::ORB& orb, const ListeningPlan& plan) {
  if (plan.endpoints.empty()) throw CORBA_OBJ_ADAPTER("every acceptor is switched off");
  ApplyPlan(plan);
  try {
    return PortableServer::POA::_narrow(
        CORBA::Object_var(orb.resolve_initial_references("RootPOA")));
  } catch (const CORBA::INITIALIZE&) {
    // omniORB does not say which it was; one whose port the system chooses is the least likely.
    RaiseBindFailure(std::ranges::max(plan.endpoints, {}, &Endpoint::port));
  }
}

// At exit, replies still go out, and then omniORB's server threads end before the statics that they
// and the servants use are destroyed. A servant that hangs does not keep the process alive.
void StopListeningAtExit(PortableServer::POA_ptr root) {
  static const auto listening = PortableServer::POA::_duplicate(root);
  static const pid_t owner = getpid();
  std::atexit([] {
    // A forked child has none of the threads that this would wait for. A mere deactivation would
    // leave them accepting connections.
    if (getpid() == owner && DrainUpcalls()) listening->destroy(false, /*wait=*/true);
  });
}

struct Listener {
  PortableServer::POA_ptr adapter;
  std::vector<Endpoint> acceptors;
};

// Our servants live in omniORB's root adapter, whose object keys are the shortest that it makes: 14
// octets, which a request carries without a copy on the heap.
const Listener* Listen() {
  CORBA::ORB& orb = StartEngine();
  const ListeningPlan plan = PlanListening();
  PortableServer::POA_ptr root = Bind(orb, plan);
  StopListeningAtExit(root);
  PortableServer::POAManager_var(root->the_POAManager())->activate();
  return new Listener{root, plan.Acceptors(KnownEndpoints())};
}

// Never destroyed.
const Listener& TheListener() {
  static const Listener* const listener = Translated(Listen);
  return *listener;
}

PortableServer::POA& Adapter() { return *TheListener().adapter; }

}  // namespace

void StartListening() { TheListener(); }

const std::vector<Endpoint>& ListeningAddresses() { return TheListener().acceptors; }

Activation Activate(Delegate& delegate) {
  return Translated([&] {
    PortableServer::POA& adapter = Adapter();
    const PortableServer::ObjectId_var id = adapter.activate_object(&delegate);
    const CORBA::Object_var reference =
        adapter.create_reference_with_id(id.in(), delegate._mostDerivedRepoId());
    return Activation{ToIor(reference), id.in()};
  });
}

void Deactivate(const PortableServer::ObjectId& id) try {
  Adapter().deactivate_object(id);
} catch (const CORBA::Exception&) {
  // The adapter has been destroyed, and with it every activation.
}

}  // namespace broker
