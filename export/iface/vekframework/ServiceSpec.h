#pragma once

#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"
#include "vekframework/ServerSpec.h"

namespace Veklibhelper500 {

// A service and the server that it runs on, which may be null. Copies share the server's spec.
class VEK_API ServiceSpec : public Nimbra500::CRefCount {
 public:
  using Text = Nimbra500::SWCharString;

  ServiceSpec(const Text& name, const ServerSpecPtr& server, const Text& protocol)
      : m_protocol(protocol), m_name(name), m_server(server) {}
  ServiceSpec(const Text& name, const Text& protocol) : ServiceSpec(name, nullptr, protocol) {}

  Text getName() const { return m_name; }
  void setServiceName(const Text& name) { m_name = name; }

  Text getId() const { return m_id; }
  void setId(const Text& id) { m_id = id; }

  Text getProtocol() const { return m_protocol; }
  void setProtocol(const Text& protocol) { m_protocol = protocol; }

  ServerSpecPtr getServerSpec() const { return m_server; }
  void setServerSpec(const ServerSpecPtr& server) { m_server = server; }

 private:
  Text m_protocol;
  Text m_name;
  ServerSpecPtr m_server;
  Text m_id;
};

}  // namespace Veklibhelper500
