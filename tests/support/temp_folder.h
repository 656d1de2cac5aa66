#pragma once

#include <string>
#include <string_view>

namespace test_support {

// A new, empty folder, removed with all it holds on destruction. Failures throw.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Without a closing slash.
  const std::string& Path() const { return m_path; }
  std::string PathOf(std::string_view name) const;

  // Makes or replaces a file, and the folders that lead to it. Returns its path.
  std::string Write(std::string_view name, std::string_view content) const;

 private:
  std::string m_path;
};

}  // namespace test_support
