#pragma once

#include <cstdint>

#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Nimbra500 {

class VEK_API SFileSysException {
 public:
  SFileSysException() = default;
  SFileSysException(SWCharString path, SWCharString reason)
      : m_path(std::move(path)), m_reason(std::move(reason)) {}
  SFileSysException(const SFileSysException&) = default;
  SFileSysException& operator=(const SFileSysException&) = default;
  virtual ~SFileSysException();

  // The path and the reason.
  virtual SWCharString toString() const;

  // The reason alone.
  virtual SWCharString summary() const;

 private:
  SWCharString m_path;
  SWCharString m_reason;
};

// Failures throw SFileSysException.
struct VEK_API SFileSys {
  // The system's folder for temporary files, which must exist.
  static SWCharString getTempDirname();

  // A path in `directory` that names no file yet: `prefix`, a random part, and `extension` after a
  // dot. With `create`, the file is made, empty and for its owner only, so that nobody else can get
  // the name; the directory must then exist. It tries `attempts` names, and at least one.
  static SWCharString getUniqueFilename(WideText directory, WideText prefix, WideText extension,
                                        bool create, std::int32_t attempts);
};

using SFileException = SFileSysException;

struct VEK_API SFile {
  // The whole of a UTF-8 text file, without a byte-order mark. Throws SFileException.
  static SWCharString readString(WideText path);
};

// `file` within `directory`; `file` alone if the directory is empty.
VEK_API SWCharString MakePath(WideText directory, WideText file);

// Both take "\" for a separator as well as "/". After the second the path ends in "/".
VEK_API void StripSlashOffDirBegin(SWCharString& path);
VEK_API void AddSlashToDirEnd(SWCharString& path);

}  // namespace Nimbra500
