/*
 * Reads from the allocator and from /proc/self how much heap, how many threads and how many
 * descriptors the process holds at this moment, and prints such a reading.
 */
#include "levels.h"

#include <malloc.h>
#include <sys/socket.h>

#include <filesystem>

// A sanitizer has an allocator of its own, of which the C library knows nothing.
extern "C" [[gnu::weak]] std::size_t __sanitizer_get_current_allocated_bytes();

namespace drill {
namespace {

using Folder = std::filesystem::directory_iterator;

// getpeername fails for files, pipes and sockets without a peer, so listening sockets are not
// counted either.
bool IsConnection(int descriptor) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  return getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
         peer.ss_family != AF_UNIX;
}

std::size_t HeapInUse() {
  if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
  const auto heap = mallinfo2();
  // Blocks that malloc maps singly are absent from uordblks.
  return heap.uordblks + heap.hblkhd;
}

}  // namespace

Levels Levels::Now() {
  Levels levels;
  levels.heapBytes = static_cast<std::int64_t>(HeapInUse());
  levels.threads = std::distance(Folder("/proc/self/task"), {});
  // The iterator's own descriptor is listed too, which cancels out between two readings.
  for (const auto& entry : Folder("/proc/self/fd")) {
    ++levels.descriptors;
    levels.connections += IsConnection(std::stoi(entry.path().filename()));
  }
  return levels;
}

std::ostream& operator<<(std::ostream& out, const Levels& levels) {
  return out << levels.threads << " threads, " << levels.descriptors << " descriptors, "
             << levels.heapBytes << " bytes";
}

}  // namespace drill
