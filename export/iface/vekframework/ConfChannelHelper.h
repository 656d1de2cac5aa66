#pragma once

#include <cstdint>

#include "idl/VEK.h"
#include "platform/base/export.h"
#include "vekframework/ConfChannelService.h"

namespace Veklibhelper500 {

// Opens a confidential channel, and packs and unpacks texts with its key. Any thread may call it.
class VEK_API ConfChannelHelper {
 public:
  using Key = ConfChannelService::Key;

  // `establishChannel` of a new service, which it returns. Null if there is no memory for that.
  static Nimbra500::CSmartRefCountPtr<ConfChannelService> establishConfidentialChannel(
      const Nimbra500::SWCharString& dxn, const Nimbra500::SWCharString& cluster, std::int64_t& id,
      Key& key, bool allowStandIn = true);

  // A package holds the text as UTF-8. An empty text, package or key gives an empty result. Both
  // directions throw Zorvel400::Exception, and leave `out` empty then.
  static void encrypt(const Key& key, const Nimbra500::SAnsiString& text, VEK_SeqOctet& out);
  static void encrypt(const Key& key, const Nimbra500::SWCharString& text, VEK_SeqOctet& out);
  static void decrypt(const Key& key, const VEK_SeqOctet& package, Nimbra500::SAnsiString& out);
};

}  // namespace Veklibhelper500
