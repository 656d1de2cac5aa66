#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "idl/VEKi.h"
#include "platform/base/command_line.h"
#include "platform/base/server.h"
#include "veklibhelper/quvafactory.h"
#include "veklibhelper/zqconfighelper.h"

namespace Veklibhelper500 {

// The factory of a server that the central server configures. The host hands it each configuration
// message and delivers the response. It keeps the model that the messages describe: the server
// object with its edges, the services, the service container, the enterprise node and the install.
//
// A server derives from it, and in `ZQConfigChangeNotification` reads its parameters and publishes
// what it has applied. None of this needs the network, or `startServer`.
//
// Any thread may call it. One re-entrant lock is held for the whole of a message or a publication,
// so a hook, or an override of `disableServer`, must not wait for another thread that uses the
// model. A bag or a reader that has been handed out never changes. Whatever asks for a part of the
// model that has not arrived gets false or null, with an assertion.
class VEK_API QUVASimpleFactory2 : public QUVASimpleFactory, public ZQConfigSource {
 public:
  using BagList = std::vector<ZQConfigBagPtr>;
  using CuidList = Nimbra500::ZQArray<SWCharString>;
  using PropertyIdList = std::vector<std::int32_t>;
  using Records = OBSeqVar<VEK_VEKi_InfoWireObjects>;
  using Records3 = OBSeqVar<VEK_VEKi_InfoWireObjects3>;

  // Thrown, by value, for a message that cannot be applied.
  enum STATE_ERROR : std::int32_t {
    kUnknownError = 0,
    kIncompleteModel = 1,
    kNotInitialized = 2,  // An update came before the first whole server object.
  };

  // As for `QUVASimpleFactory`. `server` and `args` are only kept.
  QUVASimpleFactory2(CORBA_ORB* orb, const SWCharString& name, const SWCharString& kind,
                     const SWCharString& nameServerUri, const SWCharString& parentContextId,
                     const SWCharString& ipv4Interface, const SWCharString& ipv6Interface,
                     const SWCharString& requestPort, const SWCharString& extraText1,
                     const SWCharString& extraText2, bool bind,
                     Nimbra500::CSmartRefCountPtr<Nimbra500::ZQServer> server = nullptr,
                     const Nimbra500::CParamLineArgs& args = {});
  ~QUVASimpleFactory2() override;

  virtual void initialize();
  void killServer(CORBA_UShort code) override;

  // ---- Messages.

  // Takes `message` into the model, calls the hooks, enables or disables the factory, and returns
  // the response: what has been published since the last one, the disabled state and the versions.
  // Null for a null message and for one that is older than the model.
  //
  // Throws `STATE_ERROR`, a `CWireObject::PropError` for an edge that cannot be written, or what a
  // hook throws; the publications then wait for the next message. The token and every object but
  // the server's are stored even from a message that is refused or too old.
  ZQConfigBagPtr triggerStateChangeNotifications(const CWireObject* message);

  // Whether the central server wants this server enabled. False until it has said so.
  bool getDesiredEnableState() const;

  // ---- Parameters.

  // A new reader, which the caller releases before the factory goes. Never null.
  [[nodiscard]] ZQConfigReader* getConfigReader(const ZQKeepSet& keep);
  [[nodiscard]] ZQConfigActualReader* getConfigActualReader(const ZQKeepSet& keep);

  // True if both arguments end up with an array.
  bool getConfigInfo(bool, ZQConfigBagPtr& services, ZQConfigBagPtr& containers, bool&) override;

  // Always true: it starts so, and nothing clears it.
  bool isConfigStale() override;

  bool getParentEnterpriseNodeNameAndIdMaps(ZQIdToNameMap& idToName,
                                            ZQNameToIdMap& nameToId) override;
  bool getParentServiceNameAndIdMaps(ZQIdToNameMap& idToName, ZQNameToIdMap& nameToId,
                                     const ZQKeepSet& keep) override;
  bool getParentContainerNameAndIdMaps(ZQIdToNameMap& idToName, ZQNameToIdMap& nameToId) override;

  // ---- Publications. They add up in the response to the message at hand, or else to the next
  // one. All are false before the first server object has arrived.

  // Reports what was applied, which readers get as the last good values from now on. An invalid
  // configuration disables the server at once. False also if a builder cannot be written. Throws
  // `std::bad_alloc` if the server object lacks its id, type or version.
  bool publishConfiguration(const ZQConfigActualBuilder& services,
                            const ZQConfigActualBuilder& containers, bool configIsValid);

  // A server cannot publish desired parameters: always false.
  bool publishConfiguration(const ZQConfigBuilder&, const ZQConfigBuilder&);

  // Makes `processing` the response, in place of all that was published before, and takes the
  // requests that its edges answer off the model. False for null.
  bool publishProcessingConfiguration(const CWireObject* processing);

  // Disabling takes effect at once. Enabling declares the configuration valid, and takes effect
  // with the response. Either asks the central server to follow if it wants the opposite.
  bool publishServerEnabledStatus(bool enabled);
  bool publishServerDisabledWithError(std::int32_t errorCode);

  // ---- Queries. A list is appended to. A holder gets a new sequence, in the reverse order of the
  // list; the result is false if an object lacks its name, type, id or parent's id.

  // Without a keep set, the standard services are left out.
  bool getParentServiceObjects(BagList& objects, const ZQKeepSet& keep) const;
  bool getParentServiceObjects(Records& records) const;
  bool getParentServiceObjects(Records3& records) const;

  bool getParentEnterpriseNodeObject(BagList& objects) const;
  bool getParentEnterpriseNodeObject(Records& records) const;
  bool getParentEnterpriseNodeObject(Records3& records) const;

  bool getParentContainerObject(BagList& objects) const;
  bool getParentContainerObject(Records& records) const;
  bool getParentContainerObject(Records3& records) const;

  // For each CUID, every service that has it, and then the first that has it of the container, the
  // server, the node and the install. Finding nothing is no failure. The text is not used.
  bool lookupSmartServerObjectsByCUID(const CuidList& cuids, BagList& objects) const;
  bool lookupSmartServerObjectsByCUID(const CuidList& cuids, const SWCharString&,
                                      Records& records) const;
  bool lookupSmartServerObjectsByCUID(const CuidList& cuids, const SWCharString&,
                                      Records3& records) const;

  // `cuid` is written only on success.
  bool lookupParentServiceCUIDByName(const SWCharString& name, SWCharString& cuid) const;
  bool lookupParentServiceContainerCUIDByName(const SWCharString& name, SWCharString& cuid) const;

  // A copy of the edge, which is the caller's to change, or null. A standard service is found only
  // by its id.
  Nimbra500::CSmartRefCountPtr<CWireObject> getServiceEdge(std::int32_t id) const;
  Nimbra500::CSmartRefCountPtr<CWireObject> getServiceEdge(const SWCharString& name);
  Nimbra500::CSmartRefCountPtr<CWireObject> getContainerEdge(std::int32_t id) const;
  Nimbra500::CSmartRefCountPtr<CWireObject> getContainerEdge(const SWCharString& name);

  // Add the install's placeholders and, over those, the node's. In the inverted map a text that two
  // placeholders share leads to the later name.
  bool getPlaceholderMap(ZQConfigHelper::PlaceholderMap& placeholders) const;
  bool getInvertedPlaceholderMap(ZQConfigHelper::PlaceholderMap& namesByText) const;

  // Append the properties that a server needs of each kind of object.
  static void GetRequiredServerProperties(PropertyIdList& ids);
  static void GetRequiredServiceProperties(PropertyIdList& ids);
  static void GetRequiredInstallProperties(PropertyIdList& ids);
  static void GetRequiredEnterpriseNodeProperties(PropertyIdList& ids);
  static void GetRequiredContainerProperties(PropertyIdList& ids);

 protected:
  // ---- Hooks, called in this order on the thread that hands the message over.

  // An edge of the message has parameters or a processing request. The default publishes a valid
  // configuration if the server has no parameters but those of the standard services, and otherwise
  // an invalid one.
  virtual void ZQConfigChangeNotification();

  // The message has a disabled target, changed or not. By default, the second of these gives an
  // invalid configuration another `ZQConfigChangeNotification`.
  virtual void ZQEnableNotification(bool enabled);
  virtual void ZQServerTokenNotification(const SWCharString& token);

  // The message has brought services, and the model has audit settings.
  virtual void ZQAuditFieldsChangeNotification();

  // A copy of the member of `edges` that has this id, or null.
  static Nimbra500::CSmartRefCountPtr<CWireObject> GetEdgeBag(ZQConfigBagPtr edges,
                                                              std::int32_t id);

 private:
  class PrivateData;
  class MessageHandler;

  bool shouldExcludeService(const ZQKeepSet& keep, const SWCharString& name) const;

  Nimbra500::CSmartRefCountPtr<CWireObject> createServerUpdateObject() const;
  Nimbra500::CSmartRefCountPtr<CWireObject> PendingUpdate() const;
  bool publishServiceEnabledStatusHelper(bool enabled, std::int32_t errorCode);
  void publishStandardServicesConfiguration();
  bool CanDoWithoutParameters();

  const std::unique_ptr<PrivateData> m_pd;
};

}  // namespace Veklibhelper500
