#pragma once

#include <cstdint>
#include <functional>

#include "platform/base/ref_count.h"
#include "platform/base/string.h"
#include "platform/broker/orb.h"
#include "vekframework/VEKFrameworkException.h"

namespace Veklibhelper500 {

// The code with which a central server sends a relogon elsewhere, or asks for it again later.
inline constexpr std::int16_t kRelogonRedirected = 10521;

inline constexpr char16_t kRelogonFailed[] = u"Failed to relogon to DXN using failover token";

// A relogon whose central server did not answer in time. It is the same failure to every caller;
// the session alone tells it apart, to keep that server out of its next choice.
class RelogonTimedOut : public VEKFrameworkException {
 public:
  explicit RelogonTimedOut(const VEKFrameworkException& failure) : VEKFrameworkException(failure) {}
};

// What a session needs of the fail-over logon, which lies above it since it calls through a proxy.
class IRelogon : public Nimbra500::CRefCount {
 public:
  using Text = Nimbra500::SWCharString;

  // Logs the session `uri` on at `dxn` with its `token`, and gives the new URI and token. The
  // caller holds that session's write lock and no other. The refusal kRelogonRedirected arrives as
  // the VEK_vek_abuse itself, a central server that did not answer in time as RelogonTimedOut, any
  // other failure as VEKFrameworkException.
  virtual void logonWithToken(const Text& dxn, const Text& token, Text& uri, Text& newToken) = 0;
};

// What a relogon at `dxn` that a system exception stopped ends in: RelogonTimedOut if its time
// passed.
[[noreturn]] void ThrowRelogonFailure(const CORBA_SystemException& failure,
                                      const Nimbra500::SWCharString& dxn);

using RelogonPtr = Nimbra500::CSmartRefCountPtr<IRelogon>;
using RelogonMaker = std::function<RelogonPtr()>;

// Has `maker` supply the object for each attempt from now on, and returns the former maker. Any
// thread may call it; an attempt already under way keeps the object that it has. The library
// installs the channel's relogon when it is loaded.
RelogonMaker InstallRelogon(RelogonMaker maker);

// Null while no maker is installed.
RelogonPtr NewRelogon();

}  // namespace Veklibhelper500
