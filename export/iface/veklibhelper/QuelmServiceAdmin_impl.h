#pragma once

#include "idl/QUVAa_skel.h"
#include "platform/base/export.h"

// Tells a host that a client is done with one of its objects.
class VEK_API FreeCallback {
 public:
  // Called on a broker thread, perhaps while other requests for `servant` run. The pointer is
  // borrowed; whether to disconnect or release the servant is up to the host.
  virtual void onFree(CORBA_Object* servant) = 0;

  virtual ~FreeCallback() = default;
};

namespace Veklibhelper500 {

// The administration object of the trace service. It has a name and one metric, and refuses
// everything else with a VEK_vek_abuse: the trace level comes from the central server (see
// QuelmConfiguration.h). Any thread may call, and results belong to the caller.
class VEK_API CQuelmServiceAdmin_impl : public virtual QUVA_QUVAa_QUVAServiceAdmin_skel {
 public:
  // `callback` may be null, and otherwise must outlive the servant. The host connects the servant.
  explicit CQuelmServiceAdmin_impl(FreeCallback* callback = nullptr);
  ~CQuelmServiceAdmin_impl() override;

  CORBA_WChar* getName() override;

  // The metric "LoggingMetrics.loggingDirectory" is a wide string: the folder of the trace file, or
  // the empty text if the host has named none. Any other name refuses the whole request.
  VEK_SeqNames* getAvailableMetrics() override;
  VEK_SeqProperty* getNVMetrics(const VEK_SeqNames& names) override;
  CORBA_Any* getMetric(const CORBA_WChar* name) override;

  // Only calls the callback.
  void free() override;

  // All of these refuse, whatever their arguments.
  CORBA_Boolean registerMetricsListener(VEK_VEKa_VEKListener*, const VEK_SeqNames&) override;
  CORBA_Boolean unregisterMetricsListener(VEK_VEKa_VEKListener*) override;
  CORBA_Boolean reregisterMetricsListener(VEK_VEKa_VEKListener*, const VEK_SeqNames&) override;
  VEK_SeqNames* getAvailableParameters() override;
  CORBA_Any* getParam(const CORBA_WChar*) override;
  VEK_SeqProperty* getNVParams(const VEK_SeqNames&) override;
  void setNVParams(const VEK_SeqProperty&) override;
  void setParam(const CORBA_WChar*, const CORBA_Any&) override;
  VEK_SeqNames* getAvailableParamObjs() override;
  CORBA_Object* getParamObj(const CORBA_WChar*) override;
  CORBA_Boolean registerParamsListener(VEK_VEKa_VEKListener*, const VEK_SeqNames&) override;
  CORBA_Boolean unregisterParamsListener(VEK_VEKa_VEKListener*) override;
  CORBA_Boolean reregisterParamsListener(VEK_VEKa_VEKListener*, const VEK_SeqNames&) override;
  CORBA_WChar* getNextParamsMessage(const CORBA_WChar*);

 private:
  FreeCallback* const m_callback;
};

}  // namespace Veklibhelper500
