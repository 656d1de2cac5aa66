/*
 * Hands out the test servants by service name, with a script able to put an odd object in place of
 * the real one. The remote calls for a service report to the script first and then pass its
 * verdict to Serve, which checks the name and the session before it picks a servant. Instances of
 * the test service stay in a map under a mutex, so that the extended factory can lead a client
 * back to one by the id in its cookie.
 */
#include "support/cluster/server/factory.h"

#include <algorithm>

#include "platform/base/uri.h"
#include "support/cluster/server/servants.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/wireob.h"

using namespace Nimbra500;
using namespace Veklibhelper500;

namespace test_support {
namespace {

std::string SessionIdOf(WideText uri) {
  SWCharString id;
  ZQUri(uri).GetComponent(u"ZQ_SESSIONID", id);
  return ToUtf8(id);
}

class Factory : public QUVASimpleFactory {
 public:
  Factory(CORBA_ORB* orb, const FactorySettings& settings, Script& script, Logons& logons)
      : QUVASimpleFactory(orb, ToSWCharString(settings.name), ToSWCharString(settings.kind), {}, {},
                          u"127.0.0.1", {}, ToSWCharString(settings.iorPort), {}, {}, false),
        m_settings(settings),
        m_script(script),
        m_logons(logons) {}

  CORBA_Object* newService(const CORBA_WChar* service, const CORBA_WChar* uri) override {
    const auto oddity = m_script.Enter("newService", {ToUtf8(service), ToUtf8(uri)});
    // Left empty, the id matches no kept instance, so a plain newService for a test service makes
    // a new one.
    std::string instanceId;
    return Serve(oddity, ToUtf8(service), SessionIdOf(uri), instanceId)._retn();
  }

  SeqObjects* newServices(const VEK_SeqNames& services, const VEK_SeqNames& uris) override {
    OBSeqVar<SeqObjects> objects = new SeqObjects;
    // The two sequences are read in step, so uris needs an entry for each service. Elements go
    // through newService, so the script sees them one by one, and an exception from one of them
    // gives up the whole batch.
    for (CORBA_ULong i = 0; i < services.length(); ++i) {
      objects->append(newService(services[i], uris[i]));
    }
    return objects._retn();
  }

  // A client's narrow of the factory's reference asks this before its first request.
  bool _is_a(const char* id) override {
    m_script.Enter("_is_a", {id});
    return QUVASimpleFactory::_is_a(id);
  }

  VEK_SeqNames* getServices() override {
    m_script.Enter("getServices");
    return NewNames(Offered());
  }

 protected:
  // An `instanceId` asks for that instance of the test service, and a new one's id is put there.
  CORBA_Object_var Serve(std::optional<Fault::Oddity> oddity, const std::string& service,
                         const std::string& sessionId, std::string& instanceId) {
    // A scripted oddity comes before the checks, so it is returned even for a service that is not
    // offered or a session that is unknown.
    if (oddity) return OddObject(*oddity);
    if (std::ranges::count(Offered(), service) == 0) ThrowRefusal("no service " + service);
    if (!m_logons.Admits(sessionId)) ThrowRefusal("unknown session");

    if (service == "Pinger") return m_pinger;
    if (service == "ConfChannel") return NewConfChannel(m_script, m_logons);
    if (service == "Logon") return NewLogon(m_script, m_logons);
    if (service == "VEKAdministrator") return NewAdministrator(m_script, m_settings.adminServices);
    if (service == "InfoStore") {
      return NewInfoStore(m_script, m_settings.storePath, m_settings.pageSize);
    }
    // Such a name must still be in the configured services to get past the check above; the
    // factory then returns itself.
    if (service.ends_with("_Factory_")) return OBShare(this);
    return TestService(service, sessionId, instanceId);
  }

  const FactorySettings m_settings;
  Script& m_script;

 private:
  Words Offered() const {
    Words offered = m_settings.services;
    offered.push_back("Pinger");
    if (!m_settings.adminServices.empty()) offered.push_back("VEKAdministrator");
    if (!m_settings.storePath.empty()) {
      offered.insert(offered.end(), {"InfoStore", "ConfChannel", "Logon"});
    }
    return offered;
  }

  // An id that is kept gets its instance back, whatever service and session come with it. Another
  // id is not refused but overwritten with a new one, which the caller reads from the same
  // variable. Nothing is removed from the map, so its size gives unused numbers: with the name
  // "app", first "app#1", then "app#2".
  CORBA_Object_var TestService(const std::string& service, const std::string& sessionId,
                               std::string& id) {
    const std::lock_guard lock(m_mutex);
    if (!m_instances.contains(id)) {
      id = m_settings.name + "#" + std::to_string(m_instances.size() + 1);
      m_instances[id] =
          NewTestService(m_script, m_logons, {m_settings.name, sessionId, id, service});
    }
    return m_instances[id];
  }

  CORBA_Object_var OddObject(Fault::Oddity oddity) {
    if (oddity == Fault::kOtherInterface) return OBShare(this);
    // The oddities that are not about an object of the wrong or dead kind end here as a nil
    // reference.
    if (oddity != Fault::kDeadObject) return {};

    const CORBA_ORB_var orb = CORBA_ORB::_OB_instance();
    const CORBA_Object_var servant = NewPinger(m_script);
    // The reference has to be written out while the servant is still there. Read back after the
    // dismissal, it names an object that no longer answers.
    const CORBA_String_var ior = orb->object_to_string(servant);
    Dismiss(servant);
    return orb->string_to_object(ior);
  }

  Logons& m_logons;
  // Its initializer uses m_script, so it must stay declared after it.
  const CORBA_Object_var m_pinger = NewPinger(m_script);

  std::mutex m_mutex;
  std::map<std::string, CORBA_Object_var> m_instances;
};

class ExtendedFactory : public Factory, public virtual ImplServ_QUVAFactoryEx_skel {
 public:
  using Factory::Factory;

  CORBA_Object* newServiceEx(const CORBA_WChar* service, const CORBA_WChar* uri, const char* cookie,
                             char*& replyCookie) override {
    SWCharString asked;
    CWireObject(SAsciiString(cookie)).GetPropString(PropId::ZQ_SERVICE_ID, asked);
    std::string instanceId = ToUtf8(asked);

    const auto oddity = m_script.Enter("newServiceEx", {ToUtf8(service), ToUtf8(uri), instanceId});
    CORBA_Object_var object = Serve(oddity, ToUtf8(service), SessionIdOf(uri), instanceId);

    CWireObject reply;
    // The id is the one asked for or, for a new instance of the test service, the one that Serve
    // put there. Other services given no id get a reply without one.
    if (!instanceId.empty()) reply.SetPropString(PropId::ZQ_SERVICE_ID, ToSWCharString(instanceId));
    replyCookie = CORBA_string_dup(reply.MakeURLA().c_str());
    return object._retn();
  }

  SeqObjects* newServicesEx(const VEK_SeqNames&, const VEK_SeqNames&, const VEK_SeqNames&,
                            VEK_SeqAnsiStrings*&) override {
    throw CORBA_NO_IMPLEMENT();
  }
};

}  // namespace

OBObjVar<QUVASimpleFactory> NewFactory(CORBA_ORB* orb, const FactorySettings& settings,
                                       Script& script, Logons& logons) {
  if (settings.isExtended) return new ExtendedFactory(orb, settings, script, logons);
  return new Factory(orb, settings, script, logons);
}

}  // namespace test_support
