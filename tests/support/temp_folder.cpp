/*
 * Makes a uniquely named folder under the system's temporary one, and builds paths and files
 * inside it.
 */
#include "support/temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace test_support {

TempFolder::TempFolder() : m_path(std::filesystem::temp_directory_path() / "vek-test-XXXXXX") {
  // mkdtemp replaces the X's in place, so m_path then holds the real name.
  if (!mkdtemp(m_path.data())) throw std::system_error(errno, std::generic_category(), m_path);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

std::string TempFolder::PathOf(std::string_view name) const {
  return m_path + '/' + std::string(name);
}

std::string TempFolder::Write(std::string_view name, std::string_view content) const {
  const std::filesystem::path path = PathOf(name);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  // Throws at once if the file did not open; the flush below brings out write errors before the
  // destructor could swallow them.
  file.exceptions(std::ios::failbit | std::ios::badbit);
  file << content << std::flush;
  return path;
}

}  // namespace test_support
