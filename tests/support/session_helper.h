#pragma once

// The stub helper of the cluster's test service, for programs that link the room `services` or the
// whole library.

#include <utility>

#include "idl/VEKs.h"
#include "vekframework/AbstractStubHelper.h"

namespace test_support {

// A test derives from it to change its answers.
template <class Base>
class SessionHelperOn : public Base {
 public:
  CORBA_Object* narrow(CORBA_Object* object) override {
    return VEK_VEKs_SessionBatchEx::_narrow(object);
  }
  void release(CORBA_Object*& stub) override { CORBA_release(std::exchange(stub, nullptr)); }
};

using SessionHelper = SessionHelperOn<Veklibhelper500::AbstractStubHelperEx>;

struct SessionHelperFactory final : Veklibhelper500::IManagedService::IHelperFactory {
  Veklibhelper500::IManagedService::IStubHelper* createHelper() const override {
    return new SessionHelper;
  }
};

}  // namespace test_support
