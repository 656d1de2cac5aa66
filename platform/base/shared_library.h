#pragma once

#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Nimbra500 {

class VEK_API CSharedLibraryException {
 public:
  explicit CSharedLibraryException(SWCharString reason) : m_reason(std::move(reason)) {}

  const SWCharString& toString() const { return m_reason; }

 private:
  SWCharString m_reason;
};

// A module loaded at run time. Its code stays in the process for good, so its functions may be
// called after this object has gone. Loading must not overlap another use of the same object.
class VEK_API CSharedLibrary {
 public:
  constexpr CSharedLibrary() = default;
  CSharedLibrary(const CSharedLibrary&) = delete;
  CSharedLibrary& operator=(const CSharedLibrary&) = delete;

  // "lib<stem>.so".
  static SWCharString DllName2FileName(WideText stem);

  // A name without a "/" is looked for beside this library first, and then wherever the system
  // looks. Throws CSharedLibraryException, and then keeps what it had loaded.
  void LoadLibraryW(WideText fileName);

  bool IsLoaded() const { return m_handle != nullptr; }

  // Throws CSharedLibraryException when nothing is loaded or the module has no such function.
  template <class Function>
  Function* GetFunction(const char* name) const {
    return reinterpret_cast<Function*>(FindSymbol(name));
  }

 private:
  void* FindSymbol(const char* name) const;

  void* m_handle = nullptr;
};

}  // namespace Nimbra500
