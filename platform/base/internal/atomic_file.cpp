#include "platform/base/internal/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace Nimbra500 {
namespace {

class OpenFile {
 public:
  OpenFile(const char* path, int flags, mode_t mode = 0)
      : m_descriptor(TEMP_FAILURE_RETRY(open(path, flags | O_CLOEXEC, mode))) {}
  ~OpenFile() {
    if (IsOpen()) close(m_descriptor);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool IsOpen() const { return m_descriptor >= 0; }
  int Descriptor() const { return m_descriptor; }

 private:
  const int m_descriptor;
};

bool WriteAll(const OpenFile& file, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written =
        TEMP_FAILURE_RETRY(write(file.Descriptor(), content.data(), content.size()));
    if (written < 0) return false;
    content.remove_prefix(written);
  }
  return fsync(file.Descriptor()) == 0;
}

// An operator may have closed the file to others, for a password in it, or opened it to them. The
// writer's own mask must change neither. Owner and group are kept as far as the writer may.
bool TakeOverAccess(const OpenFile& file, const struct stat& old) {
  const bool hasGroup = fchown(file.Descriptor(), old.st_uid, old.st_gid) == 0 ||
                        fchown(file.Descriptor(), -1, old.st_gid) == 0;
  // Another group gets no more than everyone has.
  const mode_t groupBits = hasGroup ? old.st_mode & S_IRWXG : (old.st_mode & S_IRWXO) << 3;
  return fchmod(file.Descriptor(), (old.st_mode & (S_IRWXU | S_IRWXO)) | groupBits) == 0;
}

bool Replace(const SAnsiString& path, NarrowText content) {
  const SAnsiString draft = path + ".new";
  unlink(draft.c_str());

  struct stat old;
  const bool isNew = stat(path.c_str(), &old) != 0;
  const OpenFile file(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL, isNew ? 0666 : 0600);
  if (file.IsOpen() && (isNew || TakeOverAccess(file, old)) && WriteAll(file, content) &&
      rename(draft.c_str(), path.c_str()) == 0) {
    return true;
  }
  unlink(draft.c_str());
  return false;
}

}  // namespace

std::optional<SAnsiString> ReadWholeFile(const SAnsiString& path) {
  const OpenFile file(path.c_str(), O_RDONLY);
  if (!file.IsOpen()) return errno == ENOENT ? std::optional(SAnsiString()) : std::nullopt;

  SAnsiString content;
  char block[4096];
  while (const ssize_t count = TEMP_FAILURE_RETRY(read(file.Descriptor(), block, sizeof block))) {
    if (count < 0) return std::nullopt;
    content += NarrowText(block, block + count);
  }
  return content;
}

bool UpdateFile(const SAnsiString& path, const std::function<SAnsiString(NarrowText)>& change) {
  const std::filesystem::path folderPath = std::filesystem::path(path.view()).parent_path();
  std::error_code reportedByOpen;
  std::filesystem::create_directories(folderPath, reportedByOpen);

  // The folder carries the lock, because the file itself is replaced.
  const OpenFile folder(folderPath.c_str(), O_RDONLY | O_DIRECTORY);
  if (!folder.IsOpen() || TEMP_FAILURE_RETRY(flock(folder.Descriptor(), LOCK_EX)) != 0)
    return false;

  const std::optional<SAnsiString> old = ReadWholeFile(path);
  if (!old) return false;
  const SAnsiString changed = change(*old);
  return changed == *old || Replace(path, changed);
}

}  // namespace Nimbra500
