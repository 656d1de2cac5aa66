// Prints the reference of an administrator that refuses to give a service, and serves until its
// input ends.

#include <cstdio>

#include "idl/VEKa_skel.h"
#include "idl/VEKi.h"
#include "platform/broker/orb.h"
#include "veklibhelper/zqabuse.h"

namespace {

class RefusingAdministrator : public VEK_VEKa_VEKAdministrator_skel {
 public:
  VEK_VEKa_VEKServiceAdmin* getServiceAdmin(const CORBA_WChar* name) override {
    CORBA_Any batch;
    batch <<= VEK_VEKi_InfoStore::BatchError{{42}, {0x1E01}, {43, 44}};
    Veklibhelper500::abuse("störe.cpp", 12, u"why", 102, name, u"日本", nullptr, &batch);
  }

  CORBA_WChar* versionInfo() override { throw CORBA_NO_IMPLEMENT(); }
  CORBA_WChar* getVersion() override { throw CORBA_NO_IMPLEMENT(); }
  VEK_SeqNames* getServices() override { throw CORBA_NO_IMPLEMENT(); }
  VEK_VEKa_SeqVEKServiceAdmin* getServicesAdmin() override { throw CORBA_NO_IMPLEMENT(); }
  void free() override {}
};

}  // namespace

int main() {
  const CORBA_ORB_var orb = CORBA_ORB_init();
  const VEK_VEKa_VEKAdministrator_var servant = new RefusingAdministrator;
  const CORBA_String_var reference = orb->object_to_string(servant);
  std::puts(reference);
  std::fflush(stdout);
  while (std::getchar() != EOF) continue;
}
