#include "veklibhelper/temporaryfiles.h"

#include <atomic>

#include "platform/base/process.h"
#include "platform/base/trace.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

namespace {

constexpr char kTraceSource[] = "temporaryfiles";

constinit std::atomic<const TemporaryFiles*> g_instance = nullptr;

SWCharString AsDirectory(SWCharString path) {
  AddSlashToDirEnd(path);
  return path;
}

SWCharString FindRoot() {
  const SWCharString configured = InstallRootRegistry().ReadValue(u"TempFiles");
  if (!configured.empty()) return configured;

  const SWCharString installation = OptionsRegistry().ReadValue(u"PardelDirectory");
  if (!installation.empty()) return AsDirectory(installation) + u"Data";

  try {
    return SFileSys::getTempDirname();
  } catch (const SFileSysException& error) {
    VEK_ASSERT(false, "Unable to retrieve Temp directory root from the registry or the OS %s",
               error.toString());
    return {};
  }
}

}  // namespace

InstallRootRegistry::InstallRootRegistry(WideText subKey) : EnterpriseRegistry(u"InstallRoot") {
  AppendSubKey(subKey);
}

SWCharString TemporaryFilesException::toString() const {
  return m_isNotInitialized ? u"TemporaryFiles has not been initialized"
                            : SFileSysException::toString();
}

const TemporaryFiles& TemporaryFiles::Initialize(const SWCharString& serverName,
                                                 const SWCharString& host) {
  // Never destroyed: the host's threads and statics may still use it while the process exits.
  static const TemporaryFiles* const instance =
      new TemporaryFiles(InitializeHelper(serverName, host));
  g_instance = instance;
  return *instance;
}

const TemporaryFiles& TemporaryFiles::GetInstance() {
  const TemporaryFiles* const instance = g_instance;
  if (!instance) throw TemporaryFilesException();
  return *instance;
}

SWCharString TemporaryFiles::GetUniqueFileName(const SWCharString& prefix,
                                               const SWCharString& extension,
                                               SWCharString subDirectory, bool create,
                                               std::int32_t attempts) const {
  StripSlashOffDirBegin(subDirectory);
  try {
    return SFileSys::getUniqueFilename(m_directory + subDirectory, prefix, extension, create,
                                       attempts);
  } catch (const SFileSysException& error) {
    throw TemporaryFilesException(error);
  }
}

SWCharString TemporaryFiles::GetFrameworkRootTempDirectory() { return AsDirectory(FindRoot()); }

TemporaryFiles TemporaryFiles::InitializeHelper(SWCharString serverName, SWCharString host) {
  if (serverName.empty()) serverName << CZQProcess::GetCurrentProcessID();
  if (host.empty()) host = u"localhost";
  if (const std::size_t colon = host.find(u':'); colon != SWCharString::npos) {
    host = host.substr(0, colon) + u'_' + host.substr(colon + 1);
  }
  return TemporaryFiles(
      AsDirectory(AsDirectory(GetFrameworkRootTempDirectory() + host) + serverName));
}

}  // namespace Veklibhelper500
