/*
 * Builds paths, finds names for new files and reads text files, with failures leaving through Fail
 * as an exception that carries the path and the system's reason. To find a free name,
 * getUniqueFilename joins a random name to the directory and lets Claim test or create it, again
 * and again until one is free or the attempts run out.
 */
#include "platform/base/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/base/internal/atomic_file.h"
#include "platform/base/number_text.h"

namespace Nimbra500 {
namespace {

bool IsSeparator(char16_t unit) { return unit == u'/' || unit == u'\\'; }

[[noreturn]] void Fail(const SWCharString& path, std::error_code error) {
  throw SFileSysException(path, SWCharString() << error.message());
}

SWCharString RandomName(WideText prefix, WideText extension) {
  std::random_device random;
  SWCharString name(prefix);
  StringConvFromInteger(name, std::uniform_int_distribution<std::uint64_t>()(random), 36);
  // "tmp" and ".tmp" both end the name in ".tmp"; an empty extension adds no dot.
  if (!extension.empty() && !extension.starts_with(u'.')) name += u'.';
  return name + extension;
}

// 0 if the path was free, else the system's error number.
int Claim(const SAnsiString& path, bool create) {
  if (!create) {
    struct stat existing;
    // Unlike stat, lstat does not follow links, so a dangling symbolic link counts as taken.
    if (lstat(path.c_str(), &existing) == 0) return EEXIST;
    // ENOENT also comes from a missing directory, so without `create` such a path counts as free.
    return errno == ENOENT ? 0 : errno;
  }
  // O_EXCL makes the test and the creation one step, so of two processes that try the same name
  // only one gets it.
  const int file =
      TEMP_FAILURE_RETRY(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (file < 0) return errno;
  close(file);
  return 0;
}

}  // namespace

SFileSysException::~SFileSysException() = default;

SWCharString SFileSysException::toString() const {
  return m_path.empty() ? m_reason : m_path + u": " + m_reason;
}

SWCharString SFileSysException::summary() const { return m_reason; }

SWCharString SFileSys::getTempDirname() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) Fail({}, error);
  return SWCharString() << folder.native();
}

SWCharString SFileSys::getUniqueFilename(WideText directory, WideText prefix, WideText extension,
                                         bool create, std::int32_t attempts) {
  for (std::int32_t tried = 1;; ++tried) {
    const SWCharString path = MakePath(directory, RandomName(prefix, extension));
    const int error = Claim(SAnsiString() << path, create);
    if (error == 0) return path;
    // Only a taken name is worth another try; other errors end the search at once. The count is
    // tested after the claim, so zero attempts still make one.
    if (error != EEXIST || tried >= attempts) Fail(path, {error, std::generic_category()});
  }
}

SWCharString SFile::readString(WideText path) {
  const SAnsiString file = SAnsiString() << path;
  const auto content = access(file.c_str(), F_OK) == 0 ? ReadWholeFile(file) : std::nullopt;
  if (!content) Fail(path, {errno, std::generic_category()});

  SWCharString text;
  if (!text.copyFrom(*content)) Fail(path, std::make_error_code(std::errc::illegal_byte_sequence));
  // The mark's three UTF-8 bytes have become one unit by now, so one unit is dropped.
  return text.starts_with(u'\uFEFF') ? text.substr(1) : text;
}

SWCharString MakePath(WideText directory, WideText file) {
  SWCharString path(directory);
  // A slash after an empty directory would turn a relative file into an absolute path.
  if (!path.empty()) AddSlashToDirEnd(path);
  return path + file;
}

void StripSlashOffDirBegin(SWCharString& path) {
  // Removes one separator at most: "//a" becomes "/a".
  if (IsSeparator(path.getAt(0))) path = path.substr(1);
}

void AddSlashToDirEnd(SWCharString& path) {
  // The backslash goes first, so "dir\" becomes "dir/" and "dir/\" does not end in two slashes.
  if (path.ends_with(u'\\')) path.truncate(path.size() - 1);
  if (!path.ends_with(u'/')) path += u'/';
}

}  // namespace Nimbra500
