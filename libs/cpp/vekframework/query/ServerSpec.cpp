/*
 * Describes a wanted server by name, kind, dxn, cluster and further criteria. The shorter
 * constructors delegate to the longest, which ends in validate, and the setters of name and dxn
 * call that again. An address given with the default port is thus stored without it, and equals
 * one written bare. The additional configuration is a bag created on first request.
 */
#include "vekframework/ServerSpec.h"

#include "platform/base/trace.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/service_names.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "ServerSpec";

void DropDefaultPort(SWCharString& address) {
  const std::size_t delimiter = address.find(ServerSpec::PORT_DELIMITER);
  // What follows the first delimiter must be exactly the text of the default port. An address with
  // another port, or with none, stays as it is.
  if (delimiter != SWCharString::npos &&
      address.substr(delimiter + 1) == (SWCharString() << ServerSpec::DEFAULT_PORT)) {
    address.truncate(delimiter);
  }
}

const char16_t* FlagText(bool flag) { return flag ? u"  true" : u" false"; }

}  // namespace

ServerSpec::ServerSpec(const Text& name, const Text& kind, const Text& dxn, const Text& cluster)
    : ServerSpec(name, kind, dxn, cluster, true) {}

ServerSpec::ServerSpec(const Text& name, const Text& kind, const Text& dxn, const Text& cluster,
                       bool replace)
    : ServerSpec(name, kind, dxn, cluster, Text(), replace) {}

// Without an explicit choice, a server is preferred just if its kind is DXN.
ServerSpec::ServerSpec(const Text& name, const Text& kind, const Text& dxn, const Text& cluster,
                       const Text& criteria, bool replace)
    : ServerSpec(name, kind, dxn, cluster, criteria, replace, kind == ServerKinds::DXN) {}

ServerSpec::ServerSpec(const Text& name, const Text& kind, const Text& dxn, const Text& cluster,
                       const Text& criteria, bool replace, bool preferred)
    : m_name(name),
      m_kind(kind),
      m_dxn(dxn),
      m_cluster(cluster),
      m_wasReplaceAllowed(replace),
      m_preferred(preferred),
      m_criteria(criteria) {
  validate();
}

ServerSpec::ServerSpec(const ServerSpec& other) : CRefCount() {
  *this = other;
  // The assignment has copied the pointer only. The new spec gets a bag of its own, so that a
  // change made through one spec's getAdditionalConfig does not show in the other.
  if (m_additionalConfig) m_additionalConfig = MakeRef<CWireObject>(*other.m_additionalConfig);
}

ServerSpec& ServerSpec::operator=(const ServerSpec& other) = default;
ServerSpec::~ServerSpec() = default;

void ServerSpec::setName(const Text& name) {
  m_name = name;
  validate();
}

void ServerSpec::setDXN(const Text& dxn) {
  m_dxn = dxn;
  validate();
}

void ServerSpec::setCriteria(const Text& criteria) {
  // The operator belongs to the old text, so this comparison must come before the text is
  // replaced. Setting the same text again keeps the operator.
  if (criteria != m_criteria) m_operator = nullptr;
  m_criteria = criteria;
}

CSmartRefCountPtr<CWireObject> ServerSpec::getAdditionalConfig() {
  // The new bag is kept, so what a caller writes into it stays with the spec.
  if (!m_additionalConfig) m_additionalConfig = MakeRef<CWireObject>();
  return m_additionalConfig;
}

std::int32_t ServerSpec::GetServerPreference() const {
  std::int16_t preference = SERVER_UNSPECIFIED;
  // Without a configuration the preference stays unspecified, and none is created just to ask.
  if (m_additionalConfig) m_additionalConfig->GetPropShort(PropId::ZQ_SERVER_PREF, preference);
  return preference;
}

bool ServerSpec::isReplaceAllowed() const {
  VEK_ASSERT(false,
             "The method isReplaceAllowed() is deprecated.  Please use wasReplaceAllowed() only.");
  return false;
}

void ServerSpec::setReplaceAllowed(bool) {
  VEK_ASSERT(false, "The method setReplaceAllowed() is deprecated.");
}

SWCharString ServerSpec::toString() const {
  Text text;
  text << u"dxn:" << m_dxn << u" ,cluster:" << m_cluster << u", kind:" << m_kind;
  text << u", name:" << m_name << u", wasReplaceAllowed:" << FlagText(m_wasReplaceAllowed);
  text << u", criteria:" << m_criteria << u", service name:" << m_serviceName;
  text << u", preferred:" << FlagText(m_preferred) << u", group:" << m_group;
  // A constant, because isReplaceAllowed() always gives false and would raise its assertion on
  // each call.
  text << u", groupMode:" << m_groupMode << u", replaceAllowed:" << FlagText(false);
  return text;
}

// The replace flag and the additional configuration take no part, so specs that differ in these
// alone are equal.
bool ServerSpec::equals(const ServerSpec& other) const {
  return m_dxn == other.m_dxn && m_cluster == other.m_cluster && m_name == other.m_name &&
         m_kind == other.m_kind && m_group == other.m_group && m_groupMode == other.m_groupMode &&
         m_criteria == other.m_criteria && m_serviceName == other.m_serviceName &&
         m_preferred == other.m_preferred;
}

// Has to run after each change of m_dxn or m_name, as equals() compares the stored texts.
void ServerSpec::validate() {
  DropDefaultPort(m_dxn);
  // A name is an address for the DXN kind only. Other names keep an ending that looks like a port.
  if (m_kind == ServerKinds::DXN) DropDefaultPort(m_name);
}

}  // namespace Veklibhelper500
