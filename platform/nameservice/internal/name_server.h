#pragma once

#include <vector>

#include "cosnaming/nsclient.h"
#include "idl/CosNaming.h"
#include "platform/base/string.h"

namespace nameservice {

struct Failure {
  NS_ErrorCode code = NS_NoError;
  Nimbra500::SWCharString text;
};

// A CosNaming server, as nsclient.h describes its use. Operations throw Failure, and let the
// exceptions of the broker and of the naming service pass.
class NameServer {
 public:
  explicit NameServer(CORBA_ORB_var orb) : m_orb(std::move(orb)) {}

  // Asks nobody. After a URI that is not valid, every operation fails.
  void SetUri(Nimbra500::WideText uri);

  // "host:port".
  const Nimbra500::SWCharString& Address() const { return m_address; }

  void CheckReachable() const;
  void Register(const ID_Kind_Struct& parent, const ID_Kind_Struct& key,
                CORBA_Object* object) const;
  void Unregister(const ID_Kind_Struct& parent, const ID_Kind_Struct& key) const;
  std::vector<Naming_Context_Info> Find(const ID_Kind_Struct& context,
                                        const ID_Kind_Struct& pattern) const;

 private:
  OBObjVar<CosNaming_NamingContext> Root() const;
  void Evict(const CosNaming_Name& name, CORBA_Object* holder) const;
  bool IsSame(CORBA_Object* left, CORBA_Object* right) const;

  CORBA_ORB_var m_orb;
  Nimbra500::SWCharString m_address;
  bool m_addressIsValid = false;
};

enum class Liveness {
  kAlive,
  kDead,      // Nil, or its server says so.
  kRefusing,  // No connection can be made or kept.
  kSilent,
};

// Asks the object whether it exists.
Liveness Probe(CORBA_Object* object);

}  // namespace nameservice
