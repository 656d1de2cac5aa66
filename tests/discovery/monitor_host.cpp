// Runs a synchronous cycle against the name server given, and prints how many job servers it knows.
// Then it starts the monitor, and prints "started" or "failed <code>".

#include <iostream>

#include "veklibhelper/quvafactorymgr.h"

int main(int, char** argv) {
  using namespace Veklibhelper500;
  const CORBA_ORB_var orb = CORBA_ORB_init();
  QUVASimpleFactoryMgr manager(orb, u"job", Nimbra500::ToSWCharString(argv[1]), u"site", u"jobs");

  manager.SyncServers();
  std::cout << manager.GetNumKnownServers() << std::endl;
  try {
    manager.Start(nullptr);
    std::cout << "started" << std::endl;
  } catch (const QUVASimpleFactoryException& exception) {
    std::cout << "failed " << exception.ErrCode() << std::endl;
  }
}
