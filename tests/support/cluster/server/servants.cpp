#include "support/cluster/server/servants.h"

#include <map>

#include "idl/Pinger_skel.h"
#include "idl/VEKa_skel.h"
#include "idl/VEKs_skel.h"

using namespace Nimbra500;

namespace test_support {
namespace {

CORBA_WChar* NewText(const std::string& text) {
  return CORBA_wstring_dup(ToSWCharString(text).c_str());
}

class TestService : public VEK_VEKs_SessionBatchEx_skel {
 public:
  TestService(Script& script, const Logons& logons, Instance instance)
      : m_script(script), m_logons(logons), m_instance(std::move(instance)) {}

  VEK_VEKs_STATUS GetUserInfo(CORBA_WChar*& server, CORBA_WChar*& sessionId, CORBA_WChar*& instance,
                              CORBA_WChar*& service) override {
    Enter("GetUserInfo", {m_instance.sessionId});
    server = NewText(m_instance.server);
    sessionId = NewText(m_instance.sessionId);
    instance = NewText(m_instance.id);
    service = NewText(m_instance.service);
    return VEK_VEKs_S_GRANTED;
  }

  VEK_VEKs_STATUS SetSecondaryCredential(const CORBA_WChar* key, const CORBA_WChar* text) override {
    Enter("SetSecondaryCredential", {ToUtf8(key), ToUtf8(text)});
    const std::lock_guard lock(m_mutex);
    m_texts[ToUtf8(key)] = ToUtf8(text);
    return VEK_VEKs_S_GRANTED;
  }

  VEK_VEKs_STATUS GetSecondaryCredential(const CORBA_WChar* key, CORBA_WChar*& text) override {
    Enter("GetSecondaryCredential", {ToUtf8(key)});
    const std::lock_guard lock(m_mutex);
    text = NewText(m_texts[ToUtf8(key)]);
    return VEK_VEKs_S_GRANTED;
  }

  void free() override {
    m_script.Enter("Session.free");
    Dismiss(this);
  }

 private:
  void Enter(const std::string& operation, const Words& arguments) {
    m_script.Enter(operation, arguments);
    if (!m_logons.Admits(m_instance.sessionId)) ThrowAbuse(kUnknownSession, "unknown session");
  }

  Script& m_script;
  const Logons& m_logons;
  const Instance m_instance;

  std::mutex m_mutex;
  std::map<std::string, std::string> m_texts;
};

class TestPinger : public PingerEx_skel {
 public:
  explicit TestPinger(Script& script) : m_script(script) {}

  void PingEx(const SeqSessionIds& ids) override {
    Words arguments;
    for (const CORBA_WString_var& id : ids) arguments.push_back(ToUtf8(id.view()));
    m_script.Enter("PingEx", arguments);
  }

 private:
  Script& m_script;
};

class Administrator : public VEK_VEKa_VEKAdministrator_skel {
 public:
  Administrator(Script& script, Words services)
      : m_script(script), m_services(std::move(services)) {}

  VEK_SeqNames* getServices() override {
    m_script.Enter("Administrator.getServices");
    return NewNames(m_services);
  }

  void free() override { Dismiss(this); }

  CORBA_WChar* versionInfo() override { throw CORBA_NO_IMPLEMENT(); }
  CORBA_WChar* getVersion() override { throw CORBA_NO_IMPLEMENT(); }
  VEK_VEKa_SeqVEKServiceAdmin* getServicesAdmin() override { throw CORBA_NO_IMPLEMENT(); }
  VEK_VEKa_VEKServiceAdmin* getServiceAdmin(const CORBA_WChar*) override {
    throw CORBA_NO_IMPLEMENT();
  }

 private:
  Script& m_script;
  const Words m_services;
};

}  // namespace

CORBA_Object_var NewTestService(Script& script, const Logons& logons, Instance instance) {
  return Employ(new TestService(script, logons, std::move(instance)));
}

CORBA_Object_var NewPinger(Script& script) { return Employ(new TestPinger(script)); }

CORBA_Object_var NewAdministrator(Script& script, Words services) {
  return Employ(new Administrator(script, std::move(services)));
}

CORBA_Object_var Employ(CORBA_Object* servant) {
  const CORBA_Object_var held = servant;
  CORBA_ORB::_OB_instance()->connect(held);
  return held;
}

void Dismiss(CORBA_Object* servant) { CORBA_ORB::_OB_instance()->disconnect(servant); }

OBWStrSeq* NewNames(const Words& names) {
  OBSeqVar<OBWStrSeq> list = new OBWStrSeq;
  for (const std::string& name : names) list->append(NewText(name));
  return list._retn();
}

}  // namespace test_support
