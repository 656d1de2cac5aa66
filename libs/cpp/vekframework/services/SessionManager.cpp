#include "vekframework/SessionManager.h"

#include "vekframework/IDirectory.h"

using namespace Nimbra500;

namespace Veklibhelper500 {

SWCharString IServerSession::getUserURI() const { return kServerToServerUri; }
SWCharString IServerSession::getLogonToken() const { return {}; }

CSmartRefCountPtr<IServerSession> SessionManager::getServerSession() {
  return MakeRef<IServerSession>();
}

}  // namespace Veklibhelper500
