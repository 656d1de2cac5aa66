#include "platform/broker/internal/adapter.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/broker/internal/engine.h"
#include "platform/broker/internal/translate.h"
#include "platform/broker/internal/upcall.h"

#include <omniORB4/internal/localIdentity.h>
#include <omniORB4/internal/objectAdapter.h>

namespace broker {
namespace {

// An object key ends in the servant's id. One gateway serves every id, active or not.
class Gateway final : public PortableServer::ServantBase {
  CORBA::Boolean _dispatch(omniCallHandle& call) override {
    const omniLocalIdentity& identity = *call.localId();
    ServantId id = 0;
    if (identity.keysize() >= static_cast<int>(sizeof id)) {
      std::memcpy(&id, identity.key() + identity.keysize() - sizeof id, sizeof id);
    }
    Dispatch(id, call, *this);
    return true;
  }

  const char* _mostDerivedRepoId() override { return CORBA_Object::_OB_id; }
};

// These are omniORB's start-up options, but it reads them only when its first adapter is made.
void ApplyPlan(const ListeningPlan& plan) {
  using Options = omni::omniObjAdapter::Options;
  Options& options = omni::omniObjAdapter::options;
  for (Options::EndpointURI* earlier : options.endpoints) delete earlier;
  options.endpoints.erase(options.endpoints.begin(), options.endpoints.end());
  for (const Endpoint& endpoint : plan.endpoints) {
    options.endpoints.push_back(new Options::EndpointURI{endpoint.Uri().c_str(), false});
  }
  options.publish = plan.publish.c_str();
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
  PortableServer::Servant gateway;
  std::vector<Endpoint> acceptors;
};

const Listener* Listen() {
  CORBA::ORB& orb = StartEngine();
  const ListeningPlan plan = PlanListening();
  const PortableServer::POA_var root = Bind(orb, plan);
  CORBA::PolicyList policies;
  policies.length(4);
  policies[0] = root->create_id_assignment_policy(PortableServer::USER_ID);
  policies[1] = root->create_id_uniqueness_policy(PortableServer::MULTIPLE_ID);
  // omniORB finds an active id in its own table at once; any other reaches the gateway as the
  // default servant, and is refused there.
  policies[2] = root->create_servant_retention_policy(PortableServer::RETAIN);
  policies[3] = root->create_request_processing_policy(PortableServer::USE_DEFAULT_SERVANT);

  const PortableServer::POAManager_var manager = root->the_POAManager();
  PortableServer::POA_ptr adapter = root->create_POA("boa", manager, policies);
  const PortableServer::ServantBase_var gateway = new Gateway;
  adapter->set_servant(gateway);
  StopListeningAtExit(root);
  manager->activate();
  return new Listener{adapter, gateway.in(), plan.Acceptors(KnownEndpoints())};
}

// Never destroyed.
const Listener& TheListener() {
  static const Listener* const listener = Translated(Listen);
  return *listener;
}

PortableServer::POA& Adapter() { return *TheListener().adapter; }

PortableServer::ObjectId KeyOf(ServantId id) {
  PortableServer::ObjectId key;
  key.length(sizeof id);
  std::memcpy(key.NP_data(), &id, sizeof id);
  return key;
}

}  // namespace

void StartListening() { TheListener(); }

const std::vector<Endpoint>& ListeningAddresses() { return TheListener().acceptors; }

IOP_IOR MakeReference(ServantId id, const char* typeId) {
  const PortableServer::ObjectId key = KeyOf(id);
  return Translated([&] {
    Adapter().activate_object_with_id(key, TheListener().gateway);
    return ToIor(CORBA::Object_var(Adapter().create_reference_with_id(key, typeId)));
  });
}

void WithdrawReference(ServantId id) try {
  Adapter().deactivate_object(KeyOf(id));
} catch (const CORBA::Exception&) {
  // The adapter has been destroyed, and with it every activation.
}

}  // namespace broker
