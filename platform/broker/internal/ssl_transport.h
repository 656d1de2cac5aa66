#pragma once

// Joins the SSL plug-in to omniORB's TLS transport. Any thread may call.

#include <memory>

class OBSslSettings;

namespace broker {

// Holds from the next handshake on. Raises CORBA_BAD_INV_ORDER if omniORB runs without SSL.
void UseSslSettings(std::shared_ptr<const OBSslSettings> settings);

// Just before omniORB starts: gives it the SSL transport if there are settings.
void PrepareSslTransport();

bool HasSslTransport();

}  // namespace broker
