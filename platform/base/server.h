#pragma once

#include <cstdint>
#include <mutex>

#include "platform/base/command_line.h"
#include "platform/base/export.h"
#include "platform/base/mutex.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"

namespace Nimbra500 {

// Why a server cannot start, for its host to report before it ends.
struct VEK_API ZQServerException {
  ZQServerException(std::int32_t errorCode, SWCharString summary, SWCharString detail)
      : errorCode(errorCode), summary(std::move(summary)), detail(std::move(detail)) {}

  std::int32_t errorCode;
  SWCharString summary;
  SWCharString detail;
};

// The program that hosts a factory, as the library sees it. A host derives from it.
class VEK_API ZQServer : public CRefCount {
 public:
  explicit ZQServer(CParamLineArgs args = {}) : m_args(std::move(args)) {}
  ~ZQServer() override;

  // Has the host wind down. The library calls it on a thread made for the purpose, so it may
  // withdraw the factory or wait for that.
  virtual void stop() = 0;

  const CParamLineArgs& getArgs() const { return m_args; }

 private:
  const CParamLineArgs m_args;
};

// Tells the library which server this process hosts. Any thread may call it.
class VEK_API ZQServerController {
 public:
  // Makes the process's controller if there is none, and hands it the server; null takes the server
  // back. The controller lives as long as the process.
  static void setServer(CSmartRefCountPtr<ZQServer> server);

  // Null before the first `setServer`.
  static ZQServerController* instance();

  // Stops the hosted server, if there is one. What its `stop` throws is reported as an assertion.
  static void shutdown();

  CSmartRefCountPtr<ZQServer> getServer() const;

 private:
  ZQServerController() = default;

  mutable Mutex m_mutex;
  CSmartRefCountPtr<ZQServer> m_server VEK_GUARDED_BY(m_mutex);
};

}  // namespace Nimbra500
