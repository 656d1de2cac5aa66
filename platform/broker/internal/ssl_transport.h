#pragma once

// Joins the SSL plug-in to omniORB's TLS transport. Any thread may call.

#include <memory>
#include <string_view>

class OBSslSettings;

namespace broker {

// Holds from the next handshake on. Raises CORBA_BAD_INV_ORDER if omniORB runs without SSL.
void UseSslSettings(std::shared_ptr<const OBSslSettings> settings);

// Just before omniORB starts: gives it the SSL transport if there are settings.
void PrepareSslTransport();

// Once, after omniORB has started: the requests of one SSL connection are served in turn.
void InstallSslHook();

bool HasSslTransport();

// `address` is in omniORB's form.
inline bool IsSslAddress(std::string_view address) { return address.starts_with("giop:ssl:"); }

}  // namespace broker
