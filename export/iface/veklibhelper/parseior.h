#pragma once

#include <list>

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/socket.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// Appends the addresses in a stringified object reference, in its own order; for a server that
// listens for SSL alone, its SSL addresses. A null text is ignored. Raises CORBA_INV_OBJREF unless
// it begins with "IOR:", and CORBA_MARSHAL if the rest is malformed; what was appended stays.
VEK_API void ParseIOR(const char* ior, std::list<Nimbra500::CZQSocket::Address>& addresses);

// Whether `target` designates a known server. "@name" must equal `serverName`, "@" included. A host
// with an optional port must match a key of `knownServers`, or share its host with the key and with
// an address in that key's reference. A reference that is no "IOR:" text is skipped; one that is
// malformed raises CORBA_MARSHAL.
VEK_API bool VerifyGLTConnection(
    const Nimbra500::SWCharStringCI& target, const Nimbra500::SWCharStringCI& serverName,
    const Nimbra500::ZQMap<Nimbra500::SWCharStringCI, Nimbra500::SAnsiString>& knownServers);

// Whether the whole text is "%name%". `name` is empty if not.
VEK_API bool IsPropFormat(const Nimbra500::SWCharString& text, Nimbra500::SWCharString& name);

// Sets `pieces` to the literal runs and the "%name%" references of `text`, and returns how many
// there are. "%%" gives the piece "%", and an unclosed reference is closed.
VEK_API int ParsePropFormatStr(const Nimbra500::SWCharString& text,
                               Nimbra500::ZQArray<Nimbra500::SWCharString>& pieces);

}  // namespace Veklibhelper500
