// Where the rooms become one library. A lower room that calls into a higher one through a hook gets
// that hook here, once, as the library is loaded.

#include "vekframework/channel/session_relogon.h"
#include "vekframework/services/relogon.h"

namespace Veklibhelper500 {
namespace {

[[maybe_unused]] const bool kRelogonInstalled = (InstallRelogon(MakeSessionRelogon), true);

}  // namespace
}  // namespace Veklibhelper500
