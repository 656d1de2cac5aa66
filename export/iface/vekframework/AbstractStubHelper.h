#pragma once

#include "platform/base/export.h"
#include "vekframework/IManagedService.h"

class VEK_vek_abuse;

namespace Veklibhelper500 {

// The helper of a stateless service, for which every system exception is worth a retry. What is
// left to write is `narrow` and `release`.
class VEK_API AbstractStubHelper : public IManagedService::IStubHelper {
 public:
  using Text = Nimbra500::SWCharString;

  // An unmanaged service of the process's manager; nil while there is no manager.
  CORBA_Object_var getService(const Text& svc, ServerSpecPtr& spec, const Text& uri,
                              const Text& token) override;

  bool isRecoverable(const CORBA_SystemException& failure) override;
  bool isStateful() override;
};

// Judges a server's refusals too, none of which is worth a retry unless an override says so.
class VEK_API AbstractStubHelperEx : public AbstractStubHelper {
 public:
  using AbstractStubHelper::isRecoverable;
  virtual bool isRecoverable(const VEK_vek_abuse& refusal);
};

}  // namespace Veklibhelper500
