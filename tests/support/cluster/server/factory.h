#pragma once

#include <cstddef>
#include <string>

#include "support/cluster/server/logons.h"
#include "support/cluster/server/script.h"
#include "veklibhelper/quvafactory.h"

namespace test_support {

struct FactorySettings {
  std::string name;
  std::string kind;
  std::string iorPort;
  Words services;
  Words adminServices;
  bool isExtended = false;

  // Only a central server has a store.
  std::string storePath;
  std::size_t pageSize = 0;
};

// Not yet started. The script and the logons must outlive it.
OBObjVar<Veklibhelper500::QUVASimpleFactory> NewFactory(CORBA_ORB* orb,
                                                        const FactorySettings& settings,
                                                        Script& script, Logons& logons);

}  // namespace test_support
