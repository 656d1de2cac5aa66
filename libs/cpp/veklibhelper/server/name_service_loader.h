#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "cosnaming/nsclient.h"
#include "platform/base/critical_section.h"
#include "platform/base/shared_library.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// Loads the name-service client for one of its users, the factory or the factory monitor, each of
// which keeps a static loader beside its function pointers. Any thread may call.
class NameServiceLoader {
 public:
  // A function of the client, and the pointer that is to hold it.
  class Function {
   public:
    template <class Signature>
    Function(const char* name, Signature*& pointer)
        : m_name(name), m_pointer(&pointer), m_store([](void* to, void* address) {
            *static_cast<Signature**>(to) = reinterpret_cast<Signature*>(address);
          }) {}

   private:
    friend class NameServiceLoader;

    const char* m_name;
    void* m_pointer;
    void (*m_store)(void* to, void* address);
  };

  // `caller` names the user in the trace, which appears under `traceSource`.
  constexpr NameServiceLoader(const char* traceSource, const char* caller)
      : m_traceSource(traceSource), m_caller(caller) {}

  // Once true, the pointers may be read without a lock.
  bool IsLoaded() const { return m_loaded; }

  // Does nothing once it has succeeded. Throws CSharedLibraryException, and then the next call
  // tries again.
  void Load(Nimbra500::CSharedLibrary& library, std::initializer_list<Function> functions);

 private:
  const char* const m_traceSource;
  const char* const m_caller;
  Nimbra500::CS_Wrapper m_lock;
  std::atomic<bool> m_loaded = false;
};

// What the client says about a handle's latest call.
struct NameServiceError {
  NS_ErrorCode code = NS_NoError;
  Nimbra500::SWCharString text;
};

// `capacity` counts the text's terminator.
NameServiceError GetNameServiceError(decltype(&NS_GetLastError) getLastError, void* handle,
                                     std::uint32_t capacity = 1024);

}  // namespace Veklibhelper500
