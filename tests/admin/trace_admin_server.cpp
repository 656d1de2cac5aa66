// Prints the reference of the trace service's administration object, and serves until its input
// ends. Takes the option "-trace".

#include <cstdio>

#include "platform/broker/orb.h"
#include "veklibhelper/QuelmServiceAdmin_impl.h"
#include "veklibhelper/entry_points.h"

namespace {

void Say(const char* line) {
  std::puts(line);
  std::fflush(stdout);
}

// The broker holds the only reference, so the servant goes in the middle of its own request.
struct Host : FreeCallback {
  void onFree(CORBA_Object* servant) override { orb->disconnect(servant); }

  const CORBA_ORB_var orb = CORBA_ORB_init();
};

struct Servant : Veklibhelper500::CQuelmServiceAdmin_impl {
  using CQuelmServiceAdmin_impl::CQuelmServiceAdmin_impl;
  ~Servant() override { Say("destroyed"); }
};

CORBA_String_var Publish(Host& host) {
  const OBObjVar<Servant> servant = new Servant(&host);
  host.orb->connect(servant);
  return host.orb->object_to_string(servant);
}

}  // namespace

int main(int argc, char** argv) {
  EXTERN_C_NIMBRAHELPER_Initialize(argc, argv);
  Host host;
  Say(Publish(host));
  while (std::getchar() != EOF) continue;
}
