#include "vekframework/ConfChannelHelper.h"

#include "platform/base/trace.h"
#include "platform/crypto/cipher.h"
#include "vekframework/channel/channel_terms.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "ConfChannelHelper";

VEK_SeqOctet PackageOf(const ConfChannelHelper::Key& key, const SAnsiString& text) {
  const Zorvel400::Bytes iv = Zorvel400::random(Zorvel400::getCipherIVSize(kChannelCipher));
  if (!VEK_ASSERT(!iv.empty())) throw Zorvel400::Exception("There are no random bytes");

  const Zorvel400::CipherOptions options(kChannelCipher, key.data(), key.size());
  const Zorvel400::SecretBytes plain(text.begin(), text.end());
  VEK_SeqOctet package;
  package.length(static_cast<CORBA_ULong>(getMaxEncryptedSize(plain.size(), options, true)));
  const std::size_t written = encryptPkg(package.data(), package.length(), plain.data(),
                                         plain.size(), iv.data(), iv.size(), options);
  package.length(static_cast<CORBA_ULong>(written));
  return package;
}

}  // namespace

CSmartRefCountPtr<ConfChannelService> ConfChannelHelper::establishConfidentialChannel(
    const SWCharString& dxn, const SWCharString& cluster, std::int64_t& id, Key& key,
    bool allowStandIn) {
  CSmartRefCountPtr<ConfChannelService> service;
  try {
    service = MakeRef<ConfChannelService>();
  } catch (const std::bad_alloc&) {
    VEK_ASSERT(false, "Confidential channel service failed to create");
    return nullptr;
  }
  service->initialize(dxn, cluster, allowStandIn);
  service->establishChannel(id, key);
  return service;
}

void ConfChannelHelper::encrypt(const Key& key, const SAnsiString& text, VEK_SeqOctet& out) {
  out.length(0);
  if (text.empty() || key.empty()) return;
  try {
    out = PackageOf(key, text);
  } catch (const Zorvel400::Exception&) {
    VEK_ASSERT(false, "Encryption failure: Zorvel Exception");
    throw;
  }
}

void ConfChannelHelper::encrypt(const Key& key, const SWCharString& text, VEK_SeqOctet& out) {
  SAnsiString utf8;
  const bool isConverted =
      key.empty() ||
      VEK_ASSERT(utf8.copyFrom(text),
                 ReportedAs("input.toUTF8(&tempInput.at(0), tempInput.size()) != (size_t) -1"));
  encrypt(key, isConverted ? utf8 : ToSAnsiString(text), out);
}

void ConfChannelHelper::decrypt(const Key& key, const VEK_SeqOctet& package, SAnsiString& out) {
  out.clear();
  if (key.empty() || package.length() == 0) return;

  Zorvel400::SecretBytes plain;
  try {
    Zorvel400::decryptPkg(plain, package.data(), package.length(), key.data(), key.size());
  } catch (const Zorvel400::Exception&) {
    VEK_ASSERT(false, "Decryption failure: Zorvel Exception");
    throw;
  }
  out = SAnsiString(reinterpret_cast<const char*>(plain.data()), plain.size());
}

}  // namespace Veklibhelper500
