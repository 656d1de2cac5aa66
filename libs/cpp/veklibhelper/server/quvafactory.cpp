// The factory's life, and the answers that need nothing but its own state.

#include "veklibhelper/quvafactory.h"

#include <mutex>

#include "platform/base/number_text.h"
#include "platform/base/resources.h"
#include "platform/base/socket.h"
#include "platform/base/socks_helpers.h"
#include "veklibhelper/server/port_listener.h"
#include "veklibhelper/server/publication_turn.h"
#include "veklibhelper/server/rebind_thread.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

constexpr char kTraceSource[] = "quvafactory";

constexpr char16_t kVersionInfo[] = u"5.0.0.0";
constexpr VEK_err_num kNotSupplied = 1024;
constexpr std::int32_t kNoPort = -1;

bool IsDigits(WideText text) { return text.find_first_not_of(u"0123456789") == text.npos; }

// False if `text` is not of the form "name[:port]". Without a port, `port` is left alone.
bool SplitNameAndPort(WideText text, SWCharString& name, SWCharString& port) {
  std::int32_t number = kNoPort;
  if (!CZQSocket::splitNamePort(text, name, number)) return false;
  if (number != kNoPort) port = SWCharStringConv::ToString(number);
  return true;
}

std::uint16_t ParseRequestPort(const SWCharString& text) {
  SWCharString service;
  SWCharString number;
  if (const std::size_t colon = text.find(u':'); colon != text.npos) {
    if (!SplitNameAndPort(text, service, number)) {
      number = text.substr(0, colon);
      service = text.substr(colon + 1);
    }
  } else if (IsDigits(text)) {
    number = text;
  } else if (!IsDigits(text.substr(0, 1))) {
    service = text;
  }

  std::uint16_t port = 0;
  if (!SWCharStringConv::FromString(number, port) || service.empty()) return port;
  return CZQSocket::getportbyname(ToSAnsiString(service), port);
}

[[noreturn]] void RaiseNotSupplied(const CORBA_WChar* operation) {
  throw ImplServ_QUVAFactory::connection_failure(kNotSupplied, VEK_sev_error, operation);
}

}  // namespace

QUVASimpleFactory::QUVASimpleFactory(CORBA_ORB* orb, const SWCharString& name,
                                     const SWCharString& kind, const SWCharString& nameServerUri,
                                     const SWCharString& parentContextId,
                                     const SWCharString& ipv4Interface,
                                     const SWCharString& ipv6Interface,
                                     const SWCharString& requestPort,
                                     const SWCharString& extraText1, const SWCharString& extraText2,
                                     bool bind)
    : m_orb(OBShare(orb)),
      m_name(name),
      m_kind(kind),
      m_parentContextId(parentContextId),
      m_extraText1(extraText1),
      m_extraText2(extraText2),
      m_requestPort(ParseRequestPort(requestPort)),
      m_bind(bind),
      m_startTime(SDateTime::GetCurrentDateTime()),
      m_ipv4{CZQSocket::kIPv4, ipv4Interface, nullptr},
      m_ipv6{CZQSocket::kIPv6, ipv6Interface, nullptr} {
  // A host name serves both families.
  if (ipv6Interface.empty() && !CZQSocket::isNumericIPv4(ipv4Interface)) {
    m_ipv6.interface = ipv4Interface;
  }
  SocksHelpers::SplitURI(nameServerUri, m_nameServerRoute, m_nameServerAddress);
  CZQSocket::initialize();
  VEK_TRACE("ZQHello: QUVAFactory created\n");
}

QUVASimpleFactory::~QUVASimpleFactory() {
  VEK_TRACE("--> QUVASimpleFactory::~QUVASimpleFactory\n");
  terminateWorkerThreads();
  LeaveNameService();
  CZQSocket::uninitialize();
  VEK_TRACE("<-- QUVASimpleFactory::~QUVASimpleFactory\n");
}

void QUVASimpleFactory::startServer() {
  LoadNameServiceClient();
  VEK_TRACE("ZQHello: QUVAFactory started\n");
  if (m_name.empty() && m_requestPort == 0) {
    throw QUVASimpleFactoryException(QUVASimpleFactoryException::ERR_Parameters, m_name, {});
  }

  const Turn turn(*this);
  if (m_bind && !m_name.empty()) BindInNameService();
  if (m_requestPort != 0) OpenRequestPort();
}

QUVASimpleFactory::Turn::Turn(QUVASimpleFactory& factory) : m_factory(factory) {
  const std::lock_guard guard(factory.m_publicationLock);
  if (factory.m_turnHolder == std::this_thread::get_id()) {
    ++factory.m_turnDepth;
    return;
  }
  const std::uint64_t mine = factory.m_turnsTaken++;
  factory.m_turnEnded.WaitUntil(factory.m_publicationLock, std::nullopt, [&] {
    factory.m_publicationLock.AssertHeld();
    return factory.m_turnsEnded == mine;
  });
  factory.m_turnHolder = std::this_thread::get_id();
  factory.m_turnDepth = 1;
}

QUVASimpleFactory::Turn::~Turn() {
  const std::lock_guard guard(m_factory.m_publicationLock);
  if (--m_factory.m_turnDepth > 0) return;
  m_factory.m_turnHolder = {};
  ++m_factory.m_turnsEnded;
  m_factory.m_turnEnded.NotifyAll();
}

void QUVASimpleFactory::terminateWorkerThreads() {
  stopListener(m_ipv4);
  stopListener(m_ipv6);
  StopRebindThread();
}

void QUVASimpleFactory::disableServer(bool disabled) {
  VEK_TRACE("QUVASimpleFactory::disabledServer() %d\n", disabled);
  m_disabled = disabled;
}

bool QUVASimpleFactory::isDisabled() const {
  const std::int32_t disabled = m_disabled;
  VEK_TRACE("QUVASimpleFactory::isDisabled() %d\n", disabled);
  return disabled != 0;
}

void QUVASimpleFactory::setServerToken(const SWCharString& token) {
  const std::lock_guard lock(m_tokenLock);
  m_serverToken = token;
}

SWCharString QUVASimpleFactory::getServerToken() const {
  const std::lock_guard lock(m_tokenLock);
  return m_serverToken;
}

CORBA_WChar* QUVASimpleFactory::versionInfo() { return CORBA_wstring_dup(kVersionInfo); }

CORBA_WChar* QUVASimpleFactory::getVersion() {
  // Never destroyed, as a request may come while the process exits.
  static const auto& buildVersion = *new SWCharString(SResManager::LoadFileInfo(u"FileVersion"));
  VEK_ASSERT(buildVersion.getNChars() && buildVersion.getAt(0) != '0',
             "QUVASimpleFactory::getVersion is going to return an empty or 0 prefixed version: %1",
             buildVersion);
  return CORBA_wstring_dup(buildVersion.c_str());
}

CORBA_WChar* QUVASimpleFactory::startTime() {
  return CORBA_wstring_dup(
      m_startTime.Format(u"ddd MMM dd HH:mm:ss yyyy\n", STimeZone::TZ_UTC()).c_str());
}

CORBA_Boolean QUVASimpleFactory::isServerReady() { return !m_notReady; }

CORBA_Object* QUVASimpleFactory::newService(const CORBA_WChar*, const CORBA_WChar*) {
  RaiseNotSupplied(u"newService");
}

CORBA_Object* QUVASimpleFactory::newBrowser(const CORBA_WChar*, const CORBA_WChar*) {
  RaiseNotSupplied(u"newBrowser");
}

ImplServ_QUVAFactory::SeqObjects* QUVASimpleFactory::newServices(const VEK_SeqNames&,
                                                                 const VEK_SeqNames&) {
  RaiseNotSupplied(u"newServices");
}

CORBA_Float QUVASimpleFactory::getServiceSchema(const CORBA_WChar*) {
  RaiseNotSupplied(u"getServiceSchema");
}

VEK_SeqNames* QUVASimpleFactory::getServices() { RaiseNotSupplied(u"getServices"); }
CORBA_Float QUVASimpleFactory::getVEKSchema() { RaiseNotSupplied(u"getVEKSchema"); }
CORBA_Boolean QUVASimpleFactory::isServerShutdownPending() {
  RaiseNotSupplied(u"isServerShutdown");
}
CORBA_Boolean QUVASimpleFactory::isShareable() { RaiseNotSupplied(u"isShareable"); }
CORBA_Boolean QUVASimpleFactory::isTerminateOnIdle() { RaiseNotSupplied(u"isTerminateOnIdle"); }
CORBA_Long QUVASimpleFactory::maxConnects() { RaiseNotSupplied(u"maxConnects"); }
CORBA_Long QUVASimpleFactory::currentConnects() { RaiseNotSupplied(u"currentConnects"); }

void QUVASimpleFactory::GetInterfaceName(const char16_t* text, SWCharString& host,
                                         SWCharString& port) {
  const SWCharString whole = text;
  const std::size_t colon = whole.find(u':');
  if (IsDigits(whole.substr(0, colon))) {
    port = whole;
  } else if (colon == whole.npos) {
    host = whole;
  } else if (!SplitNameAndPort(whole, host, port)) {
    host = whole.substr(0, colon);
    port = whole.substr(colon + 1);
  }
}

}  // namespace Veklibhelper500
