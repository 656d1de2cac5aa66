#pragma once

// The ORB and the adapter only record choices. The network starts when it is first used, by a call
// or by connecting a servant, so the thread model and the properties must be set before that. It
// stays up for the rest of the process: references and servants outlive both objects.
//
// A host may release both and set the broker up again. The new ORB has neither the policies nor the
// interceptors of the last, but the transports, the places listened at, the thread model and the
// idle times stay as the first use of the network took them, and properties stay as last written.

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/mutex.h"
#include "platform/broker/policy.h"
#include "platform/broker/properties.h"

class CORBA_BOA;
class OCI_AccRegistry;

// Any thread may use it. Every pointer that it returns is the caller's, unless said otherwise.
class VEK_API CORBA_ORB : public OBLocalObject<CORBA_ORB> {
 public:
  class VEK_API InvalidName : public OBUserException<InvalidName> {
   public:
    static constexpr char _OB_id[] = "IDL:omg.org/CORBA/ORB/InvalidName:1.0";
  };

  // Whichever is chosen, a call blocks only the thread that makes it.
  enum ConcModel { ConcModelBlocking, ConcModelReactive, ConcModelThreaded };

  ~CORBA_ORB() override;

  // The process's ORB; nil while nobody holds one.
  static OBObjVar<CORBA_ORB> _OB_instance();

  // The process's adapter, made if there is none. The arguments are not used.
  CORBA_BOA* BOA_init(int& argc, char** argv, const char* id = "");
  CORBA_BOA* BOA_init();

  // "IOR:" and hexadecimal digits. A servant is connected by this.
  char* object_to_string(const CORBA_Object* object);

  // Takes "IOR:" and "corbaloc:" texts, and asks nobody. Any other raises CORBA_INV_OBJREF.
  CORBA_Object* string_to_object(const char* text);

  // Connects a servant and keeps it alive until it is disconnected. Raises CORBA_BAD_PARAM for what
  // is not a servant, and CORBA_COMM_FAILURE when the process cannot listen.
  void connect(CORBA_Object* servant);

  // Later requests get CORBA_OBJECT_NOT_EXIST; those under way finish, and are not waited for. Does
  // nothing for what is not connected. If its reference leaves again, the servant is a new object.
  void disconnect(CORBA_Object* servant);

  // Raises InvalidName for a name that is not "ORBPolicyManager", "OCICurrent" or registered.
  CORBA_Object* resolve_initial_references(const char* name);
  void register_initial_reference(const char* name, CORBA_Object* object);

  // Raises CORBA_INV_POLICY for an unknown type, or a value of another type than policy.h gives.
  CORBA_Policy* create_policy(CORBA_PolicyType type, const CORBA_Any& value);

  ConcModel conc_model() const { return m_model; }
  void conc_model(ConcModel model) { m_model = model; }

 private:
  friend VEK_API CORBA_ORB* CORBA_ORB_init();
  CORBA_ORB();

  std::atomic<ConcModel> m_model{ConcModelThreaded};
  // Guards the initial references registered here; the names that are not stored need no lock.
  Nimbra500::Mutex m_mutex;
  std::map<std::string, CORBA_Object_var> m_initialReferences VEK_GUARDED_BY(m_mutex);
};

// The object adapter. A connected servant is served whether or not anyone is in `impl_is_ready`.
class VEK_API CORBA_BOA : public OBLocalObject<CORBA_BOA> {
 public:
  // Under every model, the requests of one SSL connection are served in turn. Callers that use this
  // library notice that only after a oneway, since their other calls share no such connection.
  enum ConcModel {
    // These four give each connection one thread, which serves its requests in turn.
    ConcModelBlocking,
    ConcModelReactive,
    ConcModelThreaded,
    ConcModelThreadPerClient,
    // The default: no request waits for another.
    ConcModelThreadPerRequest,
    // At most `conc_model_thread_pool` requests run at once.
    ConcModelThreadPool
  };

  ~CORBA_BOA() override;

  // The process's adapter; nil while nobody holds one.
  static OBObjVar<CORBA_BOA> _OB_instance();

  ConcModel conc_model() const;
  void conc_model(ConcModel model);
  CORBA_ULong conc_model_thread_pool() const;
  void conc_model_thread_pool(CORBA_ULong threads);

  // See oci.h. The caller releases it.
  OCI_AccRegistry* get_acc_registry() const;

  // Starts listening, and blocks until `deactivate_impl` has been called, before or after.
  void impl_is_ready();

  // Any thread may call it, also in an upcall.
  void deactivate_impl();

 private:
  friend class CORBA_ORB;
  CORBA_BOA() = default;

  // Guards the flag, for which `impl_is_ready` waits. A std::mutex, as std::condition_variable
  // needs one; the analysis cannot check it.
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_deactivated = false;
};

using CORBA_ORB_ptr = CORBA_ORB*;
using CORBA_ORB_var = OBObjVar<CORBA_ORB>;
using CORBA_BOA_ptr = CORBA_BOA*;
using CORBA_BOA_var = OBObjVar<CORBA_BOA>;

// The process's ORB, made if there is none; the caller releases it. The arguments are not used:
// settings are properties.
VEK_API CORBA_ORB* CORBA_ORB_init();
VEK_API CORBA_ORB* CORBA_ORB_init(int& argc, char** argv, const char* id = "",
                                  const char* version = "");
