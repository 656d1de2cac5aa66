#pragma once

#include <compare>
#include <cstdint>

#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

class ManagedService;
class ManagedSession;

// What two requests must have in common to share a session, or a service within one. Case does not
// count, and maps list the greatest key first.
class VEK_API ServiceKey {
 public:
  using Text = Nimbra500::SWCharString;

  ServiceKey(const Text& id, const Text& svc, const Text& server, const Text& dxn, const Text& uri,
             int group, int groupMode, const Text& kind, const Text& criteria);

  // Takes the lock of the service's session.
  explicit ServiceKey(const Nimbra500::CSmartRefCountPtr<ManagedService>& service);

  // Only the central server and the URI.
  explicit ServiceKey(const Nimbra500::CSmartRefCountPtr<ManagedSession>& session);

  const Text& uri() const { return m_fields.uri; }

  bool operator<(const ServiceKey& other) const { return other.m_fields < m_fields; }
  bool operator==(const ServiceKey& other) const = default;

 private:
  // In the order in which they are compared.
  struct Fields {
    Nimbra500::SWCharStringCI id, svc, server, dxn, uri;
    std::int32_t group = 0;
    std::int32_t groupMode = 0;
    Nimbra500::SWCharStringCI kind, criteria;

    std::weak_ordering operator<=>(const Fields&) const = default;
  };

  Fields m_fields;
};

}  // namespace Veklibhelper500
