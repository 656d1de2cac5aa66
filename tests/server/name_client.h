#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "cosnaming/nsclient.h"
#include "platform/base/shared_library.h"
#include "veklibhelper/quvafactory.h"
#include "veklibhelper/server/name_service_loader.h"

// A function of the name-service client, looked up as its users do it.
#define NS(function) LoadedNameClient().GetFunction<decltype(NS_##function)>("NS_" #function)

inline const Nimbra500::CSharedLibrary& LoadedNameClient() {
  static Nimbra500::CSharedLibrary library;
  if (!library.IsLoaded()) library.LoadLibraryW(Veklibhelper500::GetNameServiceLibraryFileName());
  return library;
}

// A handle of the test's own.
class NameClient {
 public:
  using Text = Nimbra500::WideText;

  explicit NameClient(const Nimbra500::SWCharString& uri) {
    NS(InitNameService)(CORBA_ORB_init(), &m_handle, uri.c_str(), false);
  }
  NameClient(const NameClient&) = delete;
  ~NameClient() { NS(TermNameService)(&m_handle); }

  void* Handle() const { return m_handle; }

  Veklibhelper500::NameServiceError Error() const {
    return Veklibhelper500::GetNameServiceError(NS(GetLastError), m_handle);
  }

  NS_ErrorCode Register(Text parent, Text id, Text kind, CORBA_Object* object) const {
    NS(Register)(m_handle, {parent, u""}, {id, kind}, OBShare(object));
    return Error().code;
  }

  // The ids found, or "failed".
  std::vector<std::string> Find(Text context, Text id = u"%", Text kind = u"%") const {
    std::vector<std::string> ids;
    const bool found = ForEach(context, id, kind, [&](const Naming_Context_Info& item) {
      if (!item.isContext) ids.emplace_back(Nimbra500::ToSAnsiString(item.key.id));
    });
    return found ? ids : std::vector<std::string>{"failed"};
  }

  CORBA_Object_var Resolve(Text context, Text id) const {
    CORBA_Object_var object;
    ForEach(context, id, u"%", [&](const Naming_Context_Info& item) { object = item.object; });
    return object;
  }

 private:
  bool ForEach(Text context, Text id, Text kind, auto visit) const {
    Naming_Context_Info* items = nullptr;
    std::uint32_t count = 0;
    if (!NS(FindNSItems)(m_handle, {context, u""}, {id, kind}, &items, &count)) return false;
    std::for_each(items, items + count, visit);
    NS(Release)(&items);
    return true;
  }

  void* m_handle = nullptr;
};
