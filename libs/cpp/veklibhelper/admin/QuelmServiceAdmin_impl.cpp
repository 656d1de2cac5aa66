#include "veklibhelper/QuelmServiceAdmin_impl.h"

#include <memory>
#include <new>
#include <source_location>

#include "platform/base/resources.h"
#include "platform/base/trace.h"
#include "platform/trace/device.h"
#include "veklibhelper/service_names.h"
#include "veklibhelper/zqabuse.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

using Where = std::source_location;

constexpr char kTraceSource[] = "QuelmServiceAdmin_impl";
constexpr char16_t kLogDirectoryMetric[] = u"LoggingMetrics.loggingDirectory";

constexpr std::int32_t kMsgRefused = 35751;
constexpr std::int32_t kMsgNotSupported = 42031;
constexpr std::int32_t kMsgUnknownMetric = 42039;
constexpr std::int32_t kMsgNoMemory = 42042;
constexpr std::int32_t kMsgNoParameters = kMsgNoMemory;  // Clients know both by the one id.

constexpr char kCannotGetParameters[] =
    "Can not get Zorquel parameters using Administrative interfaces";
constexpr char kCannotGetParameter[] =
    "Can not get a Zorquel parameter using Administrative interfaces";
constexpr char kCannotSetParameters[] =
    "Can not set Zorquel parameters using Administrative interfaces";

struct Refusal {
  std::int16_t code = VEK_VEKa_E_ADMIN_FAILED;
  std::int32_t messageId;
  const char16_t* argument = nullptr;
  const char16_t* detail = u"";
};

[[noreturn]] void Refuse(const Refusal& refusal, Where where = Where::current()) {
  const SAnsiString location = FormatText("[%1 : %2] ", kTraceSource, where.line());
  throw abuse(location.c_str(), refusal.code, refusal.detail, refusal.messageId, refusal.argument,
              nullptr, nullptr, nullptr);
}

[[noreturn]] void RefuseListeners(Where where = Where::current()) {
  Refuse({.messageId = kMsgRefused, .argument = ResourceText(kMsgNotSupported).c_str()}, where);
}

[[noreturn]] void RefuseParameters(const char* operation, const char* wording,
                                   Where where = Where::current()) {
  VEK_TRACE("CQuelmServiceAdmin_impl::%1: %2", operation, wording);
  Refuse({.messageId = kMsgNoParameters}, where);
}

template <class T>
std::unique_ptr<T> NewResult(Where where = Where::current()) {
  try {
    return std::make_unique<T>();
  } catch (const std::bad_alloc&) {
    Refuse({.messageId = kMsgNoMemory}, where);
  }
}

}  // namespace

CQuelmServiceAdmin_impl::CQuelmServiceAdmin_impl(FreeCallback* callback) : m_callback(callback) {}

CQuelmServiceAdmin_impl::~CQuelmServiceAdmin_impl() = default;

CORBA_WChar* CQuelmServiceAdmin_impl::getName() {
  return CORBA_wstring_dup(VEK_Char_Services::VEKa_QuelmServiceAdmin);
}

VEK_SeqNames* CQuelmServiceAdmin_impl::getAvailableMetrics() {
  auto names = NewResult<VEK_SeqNames>();
  names->append(kLogDirectoryMetric);
  return names.release();
}

VEK_SeqProperty* CQuelmServiceAdmin_impl::getNVMetrics(const VEK_SeqNames& names) {
  auto metrics = NewResult<VEK_SeqProperty>();
  for (const CORBA_WString_var& name : names) {
    const std::unique_ptr<CORBA_Any> value(getMetric(name));
    metrics->append({name, *value, 0});
  }
  return metrics.release();
}

CORBA_Any* CQuelmServiceAdmin_impl::getMetric(const CORBA_WChar* name) {
  auto value = NewResult<CORBA_Any>();
  if (SWCharString(name) != kLogDirectoryMetric) {
    Refuse({.code = VEK_VEKa_E_UNKNOWN_METRIC, .messageId = kMsgUnknownMetric});
  }
  *value <<= ToSWCharString(Quelm400::Admin::main_device().device_admin().LogDirectory()).c_str();
  return value.release();
}

void CQuelmServiceAdmin_impl::free() {
  if (m_callback) m_callback->onFree(this);
}

VEK_SeqNames* CQuelmServiceAdmin_impl::getAvailableParameters() {
  RefuseParameters(__func__, kCannotGetParameters);
}

CORBA_Any* CQuelmServiceAdmin_impl::getParam(const CORBA_WChar*) {
  RefuseParameters(__func__, kCannotGetParameter);
}

VEK_SeqProperty* CQuelmServiceAdmin_impl::getNVParams(const VEK_SeqNames&) {
  RefuseParameters(__func__, kCannotGetParameters);
}

void CQuelmServiceAdmin_impl::setNVParams(const VEK_SeqProperty&) {
  RefuseParameters(__func__, kCannotSetParameters);
}

void CQuelmServiceAdmin_impl::setParam(const CORBA_WChar*, const CORBA_Any&) {
  RefuseParameters(__func__, kCannotSetParameters);
}

VEK_SeqNames* CQuelmServiceAdmin_impl::getAvailableParamObjs() {
  Refuse({.messageId = kMsgNotSupported, .detail = u"getAvailableParamObjs"});
}

CORBA_Object* CQuelmServiceAdmin_impl::getParamObj(const CORBA_WChar*) {
  Refuse({.messageId = kMsgNotSupported, .detail = u"getParamObj"});
}

CORBA_Boolean CQuelmServiceAdmin_impl::registerMetricsListener(VEK_VEKa_VEKListener*,
                                                               const VEK_SeqNames&) {
  RefuseListeners();
}

CORBA_Boolean CQuelmServiceAdmin_impl::unregisterMetricsListener(VEK_VEKa_VEKListener*) {
  RefuseListeners();
}

CORBA_Boolean CQuelmServiceAdmin_impl::reregisterMetricsListener(VEK_VEKa_VEKListener*,
                                                                 const VEK_SeqNames&) {
  RefuseListeners();
}

CORBA_Boolean CQuelmServiceAdmin_impl::registerParamsListener(VEK_VEKa_VEKListener*,
                                                              const VEK_SeqNames&) {
  RefuseListeners();
}

CORBA_Boolean CQuelmServiceAdmin_impl::unregisterParamsListener(VEK_VEKa_VEKListener*) {
  RefuseListeners();
}

CORBA_Boolean CQuelmServiceAdmin_impl::reregisterParamsListener(VEK_VEKa_VEKListener*,
                                                                const VEK_SeqNames&) {
  RefuseListeners();
}

CORBA_WChar* CQuelmServiceAdmin_impl::getNextParamsMessage(const CORBA_WChar*) {
  RefuseListeners();
}

}  // namespace Veklibhelper500
