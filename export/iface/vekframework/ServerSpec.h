#pragma once

#include <concepts>
#include <cstdint>

#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"
#include "vekframework/AbstractOperator.h"
#include "veklibhelper/wireob.h"

namespace Veklibhelper500 {

// The server that a caller wants. An empty text leaves that choice open. While a request runs, the
// framework writes into the spec what it learns. A spec has no lock.
//
// `dxn` is the central server to ask: "host", "host:port" or a cluster's "@alias". The default port
// is dropped from it, and from the name when the wanted server is a central server itself.
class VEK_API ServerSpec : public Nimbra500::CRefCount {
 public:
  using Text = Nimbra500::SWCharString;

  static constexpr char16_t UNSPECIFIED[] = u"";
  static constexpr char16_t PORT_DELIMITER[] = u":";
  static constexpr std::int32_t DEFAULT_PORT = 6400;

  // Group modes: any server will do, one of the group if there is one, or only one of the group.
  static constexpr std::int32_t GROUP_UNSPECIFIED = 0;
  static constexpr std::int32_t GROUP_PREFERRED = 1;
  static constexpr std::int32_t GROUP_FORCED = 2;

  // The values of ZQ_SERVER_PREF in the additional configuration: none, the named server, another.
  static constexpr std::int32_t SERVER_UNSPECIFIED = 0;
  static constexpr std::int32_t SERVER_PREFERRED = 1;
  static constexpr std::int32_t SERVER_UNPREFERRED = 2;

  // `replace` lets the framework take another server when this one fails, and is true if not given.
  // `preferred`, if not given, is true for a central server. Where a flag stands in the place of
  // another form's text, it must be a real bool, so that a literal is never taken for it.
  ServerSpec(const Text& name, const Text& kind, const Text& dxn, const Text& cluster = {});
  ServerSpec(const Text& name, const Text& kind, const Text& dxn, std::same_as<bool> auto replace)
      : ServerSpec(name, kind, dxn, Text(), replace, 0, GROUP_UNSPECIFIED) {}
  ServerSpec(const Text& name, const Text& kind, const Text& dxn, std::same_as<bool> auto replace,
             bool preferred)
      : ServerSpec(name, kind, dxn, Text(), Text(), replace, preferred) {}
  ServerSpec(const Text& name, const Text& kind, const Text& dxn, const Text& cluster,
             bool replace);
  ServerSpec(const Text& name, const Text& kind, const Text& dxn, const Text& cluster,
             std::same_as<bool> auto replace, int group, int groupMode)
      : ServerSpec(name, kind, dxn, cluster, replace) {
    setGroup(group);
    setGroupMode(groupMode);
  }
  ServerSpec(const Text& name, const Text& kind, const Text& dxn, const Text& cluster,
             const Text& criteria, bool replace);
  ServerSpec(const Text& name, const Text& kind, const Text& dxn, const Text& cluster,
             const Text& criteria, bool replace, bool preferred);

  // A copy has an additional configuration of its own, whereas assignment shares it.
  ServerSpec(const ServerSpec& other);
  ServerSpec& operator=(const ServerSpec& other);
  ~ServerSpec() override;

  Text getName() const { return m_name; }
  void setName(const Text& name);

  // A new kind leaves the port of the name as it is.
  Text getKind() const { return m_kind; }
  void setKind(const Text& kind) { m_kind = kind; }

  Text getDXN() const { return m_dxn; }
  void setDXN(const Text& dxn);

  Text getCluster() const { return m_cluster; }
  void setCluster(const Text& cluster) { m_cluster = cluster; }

  // The id that a server gave to one instance of the service.
  Text getCookie() const { return m_cookie; }
  void setCookie(const Text& cookie) { m_cookie = cookie; }

  // "property = value" or "propertyListContains(property, value)". A different text drops the
  // operator.
  Text getCriteria() const { return m_criteria; }
  void setCriteria(const Text& criteria);

  // The criteria as a handler has parsed them; null until then.
  OperatorPtr getOperator() const { return m_operator; }
  void setOperator(const OperatorPtr& op) { m_operator = op; }

  Text getServiceName() const { return m_serviceName; }
  void setServiceName(const Text& serviceName) { m_serviceName = serviceName; }

  int getGroup() const { return m_group; }
  void setGroup(int group) { m_group = group; }

  int getGroupMode() const { return m_groupMode; }
  void setGroupMode(int groupMode) { m_groupMode = groupMode; }

  bool wasReplaceAllowed() const { return m_wasReplaceAllowed; }
  bool isPreferred() const { return m_preferred; }

  // Further data for the choice of a server. The first call makes the bag.
  Nimbra500::CSmartRefCountPtr<CWireObject> getAdditionalConfig();

  // ZQ_SERVER_PREF of that bag, or SERVER_UNSPECIFIED. Makes no bag.
  std::int32_t GetServerPreference() const;

  // Deprecated. Both assert; the first gives false and the second does nothing.
  bool isReplaceAllowed() const;
  void setReplaceAllowed(bool allowed);

  // One line for traces.
  Text toString() const;

  // Case counts. The cookie, the replacement flag and the additional configuration do not.
  bool equals(const ServerSpec& other) const;
  bool operator==(const ServerSpec& other) const { return equals(other); }

 private:
  void validate();

  Text m_name;
  Text m_kind;
  Text m_dxn;
  Text m_cluster;
  std::int32_t m_group = 0;
  std::int32_t m_groupMode = GROUP_UNSPECIFIED;
  bool m_wasReplaceAllowed = true;
  bool m_preferred = false;
  Text m_criteria;
  OperatorPtr m_operator;
  Text m_cookie;
  Text m_serviceName;
  Nimbra500::CSmartRefCountPtr<CWireObject> m_additionalConfig;
};

using ServerSpecPtr = Nimbra500::CSmartRefCountPtr<ServerSpec>;

}  // namespace Veklibhelper500
