#pragma once

#include "idl/ImplServ.h"
#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/string.h"
#include "platform/threads/monitor.h"

namespace Veklibhelper500 {

// Factories by name, whatever its case. Any thread may call; hold the monitor to make several calls
// one step.
class VEK_API QUVAFactoryIndex : public Uvo1001206::JTCMonitor {
  using SWCharString = Nimbra500::SWCharString;

 public:
  struct ServDesc {
    OBObjVar<ImplServ_QUVAFactory> factory;
    SWCharString name;
  };

  ~QUVAFactoryIndex() override;

  // `description` is left alone if there is no such key.
  bool Lookup(const SWCharString& key, ServDesc& description) const;
  bool Lookup(const SWCharString& key) const;

  // Replaces the entry of a key that is there already.
  void Insert(const SWCharString& key, const ServDesc& description);

  // False if there was no such key.
  bool RemoveKey(const SWCharString& key);
  void RemoveAll();

  // Sets `keys` to all the keys, in ascending order.
  void GetServers(Nimbra500::ZQArray<SWCharString>& keys) const;

 private:
  Nimbra500::ZQMap<Nimbra500::SWCharStringCI, ServDesc> m_entries;
};

}  // namespace Veklibhelper500
