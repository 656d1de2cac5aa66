#include "cosnaming/nsclient.h"

#include <algorithm>
#include <new>

#include "platform/nameservice/internal/name_server.h"

namespace {

using namespace Nimbra500;
using nameservice::Failure;
using nameservice::NameServer;

// What a handle points to.
struct Session {
  NameServer server;
  Failure lastError;
};

Session* ToSession(void* handle) { return static_cast<Session*>(handle); }

Failure DescribeCurrentException(const NameServer& server) {
  try {
    throw;
  } catch (const Failure& failure) {
    return failure;
  } catch (const CosNaming_NamingContext::NotFound&) {
    return {NS_NotFound, u"The name is not bound."};
  } catch (const CosNaming_NamingContext::InvalidName&) {
    return {NS_InvalidName, u"The name is not valid."};
  } catch (const CosNaming_NamingContext::CannotProceed&) {
    return {NS_CannotProceed, u"The name server cannot proceed."};
  } catch (const CORBA_SystemException& exception) {
    return {NS_CannotConnect, SWCharString()
                                  << "The call to the name server at " << server.Address()
                                  << " failed: " << exception.what()};
  } catch (const std::exception& exception) {
    return {NS_UnexpectedError, ToSWCharString(exception.what())};
  }
}

// Runs `operation` on the handle's server and records the outcome.
bool Run(void* handle, const auto& operation) noexcept {
  Session* const session = ToSession(handle);
  if (!session) return false;
  try {
    try {
      operation(session->server);
    } catch (const CORBA_COMM_FAILURE&) {
      // The connection may date from before a restart of the server. Every operation can be
      // repeated.
      operation(session->server);
    }
    session->lastError = {};
    return true;
  } catch (const std::bad_alloc&) {
    session->lastError = {NS_UnexpectedError, {}};
  } catch (...) {
    session->lastError = DescribeCurrentException(session->server);
  }
  return false;
}

// Cuts the text to fit.
void CopyOut(WideText text, char16_t* buffer, std::uint32_t capacity) {
  if (buffer && capacity > 0) buffer[text.copy(buffer, capacity - 1)] = 0;
}

bool GetServerName(void* handle, WideText prefix, char16_t* buffer, std::uint32_t capacity) {
  return Run(handle, [&](const NameServer& server) {
    server.CheckReachable();
    const SWCharString name = SWCharString(prefix) + server.Address();
    if (!buffer || name.size() >= capacity) {
      throw Failure{NS_UnexpectedError, u"The name does not fit the buffer."};
    }
    CopyOut(name, buffer, capacity);
  });
}

}  // namespace

std::int32_t NS_InitNameService(CORBA_ORB_var orb, void** handle, const char16_t* uri, bool) {
  if (!handle) return false;
  *handle = orb ? new (std::nothrow) Session{NameServer(std::move(orb)), {}} : nullptr;
  return NS_Reconnect(*handle, uri);
}

void* NS_DuplicateNameService(void* handle) {
  return handle ? new (std::nothrow) Session{ToSession(handle)->server, {}} : nullptr;
}

std::int32_t NS_Reconnect(void* handle, const char16_t* uri) {
  return Run(handle, [uri](NameServer& server) {
    server.SetUri(uri);
    server.CheckReachable();
  });
}

std::int32_t NS_TermNameService(void** handle) {
  if (!handle || !*handle) return false;
  delete ToSession(std::exchange(*handle, nullptr));
  return true;
}

void NS_ReleaseNameService(void** handle) { NS_TermNameService(handle); }

std::int32_t NS_GetLastError(void* handle, NS_ErrorCode* code, char16_t* text,
                             std::uint32_t capacity) {
  const Failure error = handle ? ToSession(handle)->lastError : Failure{NS_UnexpectedError, {}};
  if (code) *code = error.code;
  CopyOut(error.text, text, capacity);
  return handle != nullptr;
}

std::int32_t NS_Register(void* handle, const ID_Kind_Struct& parent, const ID_Kind_Struct& key,
                         CORBA_Object_var object) {
  return Run(handle, [&](const NameServer& server) {
    if (!object) throw Failure{NS_UnexpectedError, u"There is no object to register."};
    server.Register(parent, key, object);
  });
}

std::int32_t NS_Unregister(void* handle, const ID_Kind_Struct& parent, const ID_Kind_Struct& key) {
  return Run(handle, [&](const NameServer& server) { server.Unregister(parent, key); });
}

std::int32_t NS_FindNSItems(void* handle, const ID_Kind_Struct& context,
                            const ID_Kind_Struct& pattern, Naming_Context_Info** items,
                            std::uint32_t* count) {
  if (!items || !count) return false;
  *items = nullptr;
  *count = 0;
  return Run(handle, [&](const NameServer& server) {
    std::vector<Naming_Context_Info> finds = server.Find(context, pattern);
    *items = new Naming_Context_Info[finds.size()];
    *count = static_cast<std::uint32_t>(finds.size());
    std::ranges::move(finds, *items);
  });
}

void NS_Release(Naming_Context_Info** items) {
  if (items) delete[] std::exchange(*items, nullptr);
}

bool NS_CheckValidity(void* handle, CORBA_Object_var object) {
  return Run(handle, [&](const NameServer&) {
    if (nameservice::Probe(object) != nameservice::Liveness::kAlive) {
      throw Failure{NS_NotFound, u"The object is gone, or does not answer."};
    }
  });
}

bool NS_GetDXNName(void* handle, char16_t* name, std::uint32_t capacity) {
  return GetServerName(handle, {}, name, capacity);
}

bool NS_GetClusterName(void* handle, char16_t* name, std::uint32_t capacity) {
  return GetServerName(handle, u"@", name, capacity);
}
