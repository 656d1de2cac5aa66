// The way of a configuration message: into the model, through the hooks, and to its response.

#include <algorithm>
#include <new>
#include <optional>

#include "platform/base/trace.h"
#include "veklibhelper/config/array_bag.h"
#include "veklibhelper/model/edges.h"
#include "veklibhelper/model/extraction.h"
#include "veklibhelper/model/private_data.h"
#include "veklibhelper/model/version_check.h"

// Every report of this file begins with the name of the operation.
#define TRIGGER "QUVASimpleFactory2::triggerStateChangeNotifications - "

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using namespace PropId;

constexpr char kTraceSource[] = "quvafactory2";

// The object of the model that carries the audit settings.
constexpr char16_t kAuditObjectCuid[] = u"AeQVheJwf41Bvnk6Ww1vbYs";
constexpr int kAuditSettings[] = {ZQ_ENABLED_AUDIT_EVENTS, ZQ_DISABLED_AUDIT_EVENT_DETAILS,
                                  ZQ_AUDIT_EVENT_DETAILS};

// By `STATE_ERROR`.
constexpr const char* kStateErrorTraces[] = {
    TRIGGER "caught unknown error model exception",
    TRIGGER "caught incomplete model exception",
    TRIGGER "caught model exception; server not initialized, incremental message rejected",
};

std::optional<bool> ReadFlag(const CWireObject& bag, int id) {
  int value = 0;
  return bag.GetPropBoolean(id, value) ? std::optional<bool>(value) : std::nullopt;
}

}  // namespace

// Lives for one message.
class QUVASimpleFactory2::MessageHandler {
 public:
  MessageHandler(QUVASimpleFactory2& factory, const CWireObject& message)
      : m_factory(factory), m_model(*factory.m_pd), m_message(message) {}

  ZQConfigBagPtr Handle() {
    TakeToken();
    const auto lock = m_model.Lock();
    StoreObjects();
    RequireCompleteModel();
    ClassifyServerObject();
    if (!TakeServerObject()) return nullptr;
    UpdateFlags();
    NotifyConfiguration();
    NotifyEnableState();
    NotifyAuditSettings();
    return Respond();
  }

 private:
  void TakeToken() {
    SWCharString token;
    if (m_message.isStringProp(ZQ_TOKEN) && m_message.GetPropString(ZQ_TOKEN, token)) {
      m_factory.setServerToken(token);
    }
  }

  // What a message lacks, or has malformed, stays as an earlier one left it.
  void StoreObjects() {
    bool error = false;
    if (auto node = ExtractEnterpriseNode(m_message, error)) m_model.setEnterpriseNode(node);
    if (auto install = ExtractInstall(m_message, error)) m_model.setInstall(install);
    if (auto container = ExtractServiceContainer(m_message, error)) {
      m_model.setServiceContainer(container);
    }
    if (auto services = ExtractServices(m_message, error)) {
      m_model.setServices(services);
      m_hasServices = true;
    }
    m_incoming = ExtractServer(m_message, error);
  }

  void RequireCompleteModel() const {
    if (!VEK_ASSERT(m_incoming, ReportedAs("incomingServer"),
                    TRIGGER "the incoming message is missing server object information.  Server "
                            "can not be configured.")) {
      throw kIncompleteModel;
    }
    if (!m_model.modelIsCompleteExceptForServer()) {
      VEK_ASSERT(false,
                 TRIGGER "the incoming message is incomplete.  Server can not be configured.");
      throw kIncompleteModel;
    }
  }

  void ClassifyServerObject() {
    m_hasConfig = ServerEdgesCarryProperty(m_incoming.Get(), ZQ_CONFIG);
    m_hasProcessing = ServerEdgesCarryProperty(m_incoming.Get(), ZQ_PROCESSING_CONFIG);
    m_disabledTarget = ReadFlag(*m_incoming, ZQ_DISABLED_TARGET);
  }

  // False if the message is out of date.
  bool TakeServerObject() {
    const ZQConfigBagPtr cached = m_model.getServerObject();
    if (!cached) {
      StoreFirstServerObject();
    } else if (VersionCheck(cached.Get(), m_incoming.Get())) {
      m_model.ChangeServerObject([&](CWireObject& server) { MergeInto(server); });
    } else {
      VEK_TRACE(TRIGGER "version check failed.  Ignoring request message.");
      return false;
    }
    return true;
  }

  void StoreFirstServerObject() {
    if (IsServerUpdateMessage(m_incoming.Get())) {
      VEK_ASSERT(false, TRIGGER
                 "server received an update message, but the server is not yet initialized.  "
                 "Update rejected.");
      throw kNotInitialized;
    }
    m_model.setServerObject(m_incoming);
  }

  void MergeInto(CWireObject& server) const {
    if (m_hasConfig) ApplyConfigDelta(*m_incoming, server);
    if (m_hasProcessing) ApplyProcessingConfigDelta(*m_incoming, server);
    if (m_disabledTarget) server.SetPropBoolean(ZQ_DISABLED_TARGET, *m_disabledTarget);
    CopyObjVersion(*m_incoming, server);
  }

  // The target is the cached one, which the response to an earlier message may have raised.
  void UpdateFlags() {
    if (m_hasConfig) m_model.setConfigStale(true);
    if (const auto target = ReadFlag(*m_model.getServerObject(), ZQ_DISABLED_TARGET)) {
      m_model.setDesiredEnableState(!*target);
    }
  }

  void NotifyConfiguration() {
    if (!m_hasConfig && !m_hasProcessing) return;
    m_factory.ZQConfigChangeNotification();
    m_factory.publishStandardServicesConfiguration();
  }

  void NotifyEnableState() {
    if (!m_disabledTarget) return;
    m_factory.ZQEnableNotification(m_model.getDesiredEnableState());
    m_factory.ZQServerTokenNotification(m_factory.getServerToken());
  }

  void NotifyAuditSettings() {
    if (!m_hasServices) return;
    BagList found;
    m_factory.lookupSmartServerObjectsByCUID({kAuditObjectCuid}, found);
    const auto has = [&](int id) { return NestedBag(found.front().Get(), id) != nullptr; };
    if (found.size() == 1 && std::ranges::any_of(kAuditSettings, has)) {
      m_factory.ZQAuditFieldsChangeNotification();
    }
  }

  ZQConfigBagPtr Respond() {
    m_enabled = m_model.isConfigValid() && m_model.getDesiredEnableState();
    PrivateData::BagPtr response = m_model.getResponseObject();
    if (response) {
      CompletePublishedResponse(*response);
    } else {
      response = MakeResponse();
    }

    m_factory.disableServer(!m_enabled);
    RestrictUpdateEdgesToMessage(*response, *m_incoming);
    StampResponseVersions(*m_model.getServerObject(), *response);

    if (const auto disabled = ReadFlag(*response, ZQ_DISABLED)) {
      VEK_TRACE(TRIGGER "response object has ZQ_DISABLED value of %1", *disabled);
    } else {
      VEK_TRACE(TRIGGER "response object has no ZQ_DISABLED field");
    }
    return response;
  }

  PrivateData::BagPtr MakeResponse() const {
    VEK_TRACE(TRIGGER "no response object published, disabled info exists in target settings.");
    auto response = MakeRef<CWireObject>();
    if (m_disabledTarget) {
      WriteDisabledState(*response);
    } else {
      VEK_TRACE(TRIGGER
                "no incoming disabled information; ZQ_DISABLED will not be on response object");
    }
    return response;
  }

  void CompletePublishedResponse(CWireObject& response) {
    if (const auto disabled = ReadFlag(response, ZQ_DISABLED)) {
      // The server may always disable itself, but not enable itself against the flags.
      if (!*disabled && !m_model.isConfigValid()) {
        VEK_TRACE(TRIGGER "server configuration is not valid; server can not be enabled.");
      }
      m_enabled = m_enabled && !*disabled;
      // Misspelt on purpose: keep it as it is.
      VEK_TRACE(TRIGGER "reponse object published, ZQ_DISABLED exists and is %1", !m_enabled);
      response.SetPropBoolean(ZQ_DISABLED, !m_enabled);
    } else if (m_disabledTarget) {
      WriteDisabledState(response);
      VEK_TRACE(TRIGGER
                "response object published, without ZQ_DISABLED.  Calculating it from known "
                "information.");
    } else {
      VEK_TRACE(TRIGGER
                "response object published, no disabled information in incoming target object.");
    }
    m_model.ChangeServerObject([&](CWireObject& server) { SyncDisabledState(response, server); });
    m_model.setResponseObject(nullptr);
  }

  void WriteDisabledState(CWireObject& response) const {
    response.SetPropBoolean(ZQ_DISABLED, !m_enabled);
    if (!m_enabled) response.SetPropBoolean(ZQ_DISABLED_TARGET, true);
  }

  QUVASimpleFactory2& m_factory;
  PrivateData& m_model;
  const CWireObject& m_message;

  // What the message has.
  ZQConfigBagPtr m_incoming;
  bool m_hasServices = false;
  bool m_hasConfig = false;
  bool m_hasProcessing = false;
  std::optional<bool> m_disabledTarget;

  bool m_enabled = false;  // The state that the response leaves the server in.
};

ZQConfigBagPtr QUVASimpleFactory2::triggerStateChangeNotifications(const CWireObject* message) try {
  return message ? MessageHandler(*this, *message).Handle() : nullptr;
} catch (const std::bad_alloc&) {
  VEK_ASSERT(false, TRIGGER "Out of memory");
  throw;
} catch (const STATE_ERROR& error) {
  if (error >= kUnknownError && error <= kNotInitialized) VEK_TRACE(kStateErrorTraces[error]);
  throw;
} catch (...) {
  VEK_ASSERT(false, TRIGGER "Unexpected exception");
  throw;
}

void QUVASimpleFactory2::ZQEnableNotification(bool) {}

void QUVASimpleFactory2::ZQServerTokenNotification(const SWCharString&) {
  if (!m_pd->isConfigValid()) ZQConfigChangeNotification();
}

void QUVASimpleFactory2::ZQAuditFieldsChangeNotification() {}

}  // namespace Veklibhelper500
