#include "veklibhelper/corba_init.h"

#include "platform/base/registry.h"
#include "platform/base/string_helper.h"
#include "platform/broker/orb.h"
#include "veklibhelper/orb/log_events.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

constexpr char kTraceSource[] = "corba_init";

// Credentials go in as they are: the format has no escapes.
SWCharString FormatProxy(const Registry_SocksServer& proxy) {
  SWCharString entry;
  entry << proxy.version << u';';
  if (proxy.version == 5 && proxy.authenticate) {
    entry << proxy.user << u':' << proxy.password << u'@';
  }
  return entry << proxy.host << u':' << proxy.port;
}

}  // namespace

bool CORBA_Init::WasInitialized() { return CORBA_ORB::_OB_instance() != nullptr; }

void CORBA_Init::AddSocksProperty() {
  VEK_ASSERT(!WasInitialized(),
             "Trying to tell the orb about the socks server after the ORB was created.");

  ZQArray<SWCharString> entries;
  for (const Registry_SocksServer& proxy : SocksServerRegistry().ReadServers()) {
    const bool isKnown = proxy.version == 4 || proxy.version == 5;
    if (!VEK_ASSERT(isKnown, ReportedAs("FALSE"), "Invalid socks version")) return;
    entries.push_back(FormatProxy(proxy));
  }
  if (entries.empty()) return;

  const SAnsiString chain = SAnsiString("socks://") << JoinStrings(entries, u"&");
  OBProperties::instance()->setProperty("ooc.orb.inboundSocksServer", chain.c_str());
  LogSetUpEvent(kLogWarning,
                u"SOCKS proxies are configured, but calls do not go through them: the broker "
                u"connects to servers directly.");
}

}  // namespace Veklibhelper500
