#pragma once

#include <cstdint>

#include "platform/base/export.h"
#include "platform/base/file_system.h"
#include "platform/base/registry.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// The installation's folders: "Enterprise\InstallRoot", or a key below it.
class VEK_API InstallRootRegistry : public Nimbra500::EnterpriseRegistry {
 public:
  explicit InstallRootRegistry(Nimbra500::WideText subKey = {});
};

class VEK_API TemporaryFilesException : public Nimbra500::SFileSysException {
 public:
  // Says that `TemporaryFiles::Initialize` has not been called.
  TemporaryFilesException() : m_isNotInitialized(true) {}
  explicit TemporaryFilesException(const SFileSysException& cause) : SFileSysException(cause) {}

  Nimbra500::SWCharString toString() const override;

 private:
  bool m_isNotInitialized = false;
};

// The process's folder for temporary files: "<root>/<host>/<server>/". The root is the value
// "TempFiles" of `InstallRootRegistry`, else "Data" in the option "PardelDirectory", else the
// system's temporary folder. The folder is only named here: creating and removing it is the host's
// business. Any thread may call.
class VEK_API TemporaryFiles {
 public:
  // The first call settles the folder for the life of the process; later arguments are ignored. An
  // empty name stands for the process id, an empty host is "localhost", and "host:port" becomes
  // "host_port".
  static const TemporaryFiles& Initialize(const Nimbra500::SWCharString& serverName,
                                          const Nimbra500::SWCharString& host);

  // Throws TemporaryFilesException before `Initialize`.
  static const TemporaryFiles& GetInstance();

  // Ends in "/".
  Nimbra500::SWCharString GetServerTempDirectory() const { return m_directory; }

  // `SFileSys::getUniqueFilename` in the folder, or in `subDirectory` below it. Throws
  // TemporaryFilesException.
  Nimbra500::SWCharString GetUniqueFileName(const Nimbra500::SWCharString& prefix,
                                            const Nimbra500::SWCharString& extension,
                                            Nimbra500::SWCharString subDirectory, bool create,
                                            std::int32_t attempts) const;

 protected:
  explicit TemporaryFiles(const Nimbra500::SWCharString& directory) : m_directory(directory) {}

  static Nimbra500::SWCharString GetFrameworkRootTempDirectory();
  static TemporaryFiles InitializeHelper(Nimbra500::SWCharString serverName,
                                         Nimbra500::SWCharString host);

 private:
  Nimbra500::SWCharString m_directory;
};

}  // namespace Veklibhelper500
