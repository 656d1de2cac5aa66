#pragma once

#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"
#include "platform/broker/exception.h"
#include "platform/broker/object.h"
#include "vekframework/ServerSpec.h"

namespace Veklibhelper500 {

class IStubHelperFactory;

// One remote service inside one logon session, whichever server runs it at the moment.
class VEK_API IManagedService : public Nimbra500::CRefCount {
 public:
  using Text = Nimbra500::SWCharString;

  // What a request may give in place of an instance's id: share one instance, share one for each
  // server of a rotation, or have a new one every time.
  static constexpr char16_t NO_ID[] = u"NO_ID";
  static constexpr char16_t LB_ID[] = u"LB_ID";
  static constexpr char16_t NEW_ID[] = u"NEW_ID";

  // All that depends on the service's interface. Several threads may ask one helper about failures
  // at once. `getService` and `narrow` run one at a time for a session, with its write lock parked:
  // the session's other callers read meanwhile. What `getService` writes into `spec` reaches the
  // service's spec when it returns.
  class VEK_API IStubHelper : public Nimbra500::CRefCount {
   public:
    // A new reference to `object` as the interface's stub; null if it is of another interface.
    virtual CORBA_Object* narrow(CORBA_Object* object) = 0;

    // Releases what `narrow` gave, and makes the pointer null. It may be null already.
    virtual void release(CORBA_Object*& stub) = 0;
    using CRefCount::release;

    // A new instance of the service, or nil. What is learnt on the way is written into `spec`.
    virtual CORBA_Object_var getService(const Text& svc, ServerSpecPtr& spec, const Text& uri,
                                        const Text& token) = 0;

    // Whether a call that failed in this way may be repeated on a new instance.
    virtual bool isRecoverable(const CORBA_SystemException& failure) = 0;

    // A service that keeps a client's state on its server dies when a call to it fails. If it only
    // lost its stub in another's recovery, `getService` is asked again.
    virtual bool isStateful() = 0;
  };

  using IHelperFactory = IStubHelperFactory;

  virtual Text getSvc() const = 0;

  // The service's own spec, which a fail-over changes under the session's write lock.
  virtual ServerSpecPtr getSvr() const = 0;

  virtual Text getDXN() const = 0;
  virtual Text getURI() const = 0;
  virtual Text getID() const = 0;
  virtual Text getCookie() const = 0;

  // Borrowed.
  virtual IStubHelper* getHelper() const = 0;

  virtual Text getToken() const = 0;

  // Later requests find the service under the new id.
  virtual void setID(const Text& id) = 0;
  virtual void setCookie(const Text& cookie) = 0;
};

// Needed only for the length of the request that it is given to.
class VEK_API IStubHelperFactory {
 public:
  // A new helper, whose one reference is the caller's.
  virtual IManagedService::IStubHelper* createHelper() const = 0;

 protected:
  ~IStubHelperFactory() = default;
};

}  // namespace Veklibhelper500
