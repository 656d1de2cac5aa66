#include "platform/nameservice/internal/name_server.h"

#include <algorithm>

#include "platform/base/number_text.h"
#include "platform/base/socket.h"
#include "platform/base/socks_helpers.h"
#include "platform/base/url_codec.h"
#include "platform/broker/iiop.h"
#include "platform/nameservice/internal/pattern.h"

namespace nameservice {
namespace {

using namespace Nimbra500;
using Context = CosNaming_NamingContext;

constexpr std::int32_t kDefaultPort = 2809;
constexpr CORBA_ULong kCallMilliseconds = 5000;
constexpr CORBA_ULong kBindingsPerCall = 200;

// Enough to clear a dead entry and then to meet whoever else was after it.
constexpr int kBindAttempts = 3;

// The object as a T whose calls have a time limit. Nil gives nil.
template <class T>
OBObjVar<T> Bounded(CORBA_Object* object) {
  if (!object) return nullptr;
  const CORBA_Policy_var limit = new CORBA_Policy(OB_TIMEOUT_POLICY, kCallMilliseconds);
  const CORBA_Object_var bounded = object->_set_policy_overrides({limit}, CORBA_SET_OVERRIDE);
  return OBUncheckedNarrow<T>(bounded);
}

// A name server need not hold more than Latin-1, so what is not ASCII is percent-encoded.
SAnsiString Escape(WideText text) {
  SAnsiString escaped;
  for (const unsigned char byte : SAnsiString() << text) {
    if (byte < 0x80 && byte != '%') {
      escaped += static_cast<char>(byte);
    } else {
      StringConvFromInteger(escaped += '%', +byte, 16);
    }
  }
  return escaped;
}

CosNaming_NameComponent Component(WideText id, WideText kind) {
  return {Escape(id).c_str(), Escape(kind).c_str()};
}

// Empty for the root.
CosNaming_Name ContextName(const ID_Kind_Struct& key) {
  if (!*key.id) return {};
  return {Component(SWCharString(key.id).lowerCased(), SWCharString(key.kind).lowerCased())};
}

CosNaming_Name EntryName(const ID_Kind_Struct& parent, const ID_Kind_Struct& key) {
  if (!*key.id) throw Failure{NS_InvalidName, u"An entry's id cannot be empty."};
  CosNaming_Name name = ContextName(parent);
  name.append(Component(key.id, key.kind));
  return name;
}

// Nil if the name is not bound, as happens to one that was listed a moment ago.
CORBA_Object_var Resolve(Context& context, const CosNaming_Name& name) {
  try {
    return context.resolve(name);
  } catch (const Context::NotFound&) {
    return nullptr;
  }
}

void EnsureContext(Context& root, const CosNaming_Name& name) {
  try {
    if (name.length() > 0) CORBA_release(root.bind_new_context(name));
  } catch (const Context::AlreadyBound&) {
    // Made by an earlier server.
  }
}

bool TryBind(Context& root, const CosNaming_Name& name, CORBA_Object* object) {
  try {
    root.bind(name, object);
    return true;
  } catch (const Context::AlreadyBound&) {
    return false;
  } catch (const Context::NotFound& missing) {
    if (missing.why != Context::not_context) throw;
    throw Failure{NS_InvalidName, u"The parent's name belongs to an entry that is no context."};
  }
}

// A server on SSL refuses a caller that it does not trust, which looks just like its death. Its
// open port tells the two apart, unless `successor` is who listens there now.
bool KeepsItsSslPortOpen(const CORBA_Object& holder, const CORBA_Object& successor) {
  const auto addressesOf = [](const CORBA_Object& object) {
    std::list<CZQSocket::Address> addresses;
    for (const auto& [host, port] : OBSslListenPoints(object)) {
      addresses.push_back({host.in(), port});
    }
    return addresses;
  };
  ZQArray<CZQSocket::ServerToPing> servers{CZQSocket::ServerToPing(addressesOf(holder))};
  const std::list<CZQSocket::Address>& held = servers.front().addresses;
  if (std::ranges::find_first_of(held, addressesOf(successor)) != held.end()) return false;

  CZQSocket::ping(servers, kCallMilliseconds / 1000);
  return servers.front().isUp;
}

// Throws unless `successor` may have the name.
void RequireDead(CORBA_Object* holder, const CORBA_Object& successor) {
  const Liveness liveness = Probe(holder);
  if (liveness == Liveness::kSilent) {
    throw Failure{NS_CannotProceed, u"The name belongs to a server that does not answer."};
  }
  if (liveness == Liveness::kAlive ||
      (liveness == Liveness::kRefusing && KeepsItsSslPortOpen(*holder, successor))) {
    throw Failure{NS_AlreadyBound, u"The name belongs to a server that is running."};
  }
}

struct Entry {
  CosNaming_Name name;
  SWCharString id;
  SWCharString kind;
  bool isContext;
};

void AppendEntries(const CosNaming_BindingList& bindings, std::vector<Entry>& entries) {
  for (const auto& [name, type] : bindings) {
    if (name.length() != 1) continue;
    entries.push_back({name, CNameValuePairs::URLStrDecode(name[0].id.view()),
                       CNameValuePairs::URLStrDecode(name[0].kind.view()),
                       type == CosNaming_ncontext});
  }
}

std::vector<Entry> List(Context& context) {
  std::vector<Entry> entries;
  CosNaming_BindingList_var bindings;
  CosNaming_BindingIterator_var unbounded;
  context.list(kBindingsPerCall, bindings.out(), unbounded.out());
  AppendEntries(*bindings, entries);

  if (const auto rest = Bounded<CosNaming_BindingIterator>(unbounded)) {
    while (rest->next_n(kBindingsPerCall, bindings.out()) && bindings->length() > 0) {
      AppendEntries(*bindings, entries);
    }
    rest->destroy();
  }
  return entries;
}

// Gathers the entries that match one key.
class Search {
 public:
  explicit Search(const ID_Kind_Struct& pattern) : m_id(pattern.id), m_kind(pattern.kind) {}

  // `path` is what is left of the context's id below the one searched for.
  void Consider(Context& context, const SWCharString& path, const Entry& entry) {
    const SWCharString id = path.empty() ? entry.id : path + u'.' + entry.id;
    const bool fitsKey =
        id.size() < MAX_NCKEY_ID_LENGTH && entry.kind.size() < MAX_NCKEY_KIND_LENGTH;
    if (!fitsKey || !m_kind.Matches(entry.kind) || !m_id.Matches(id)) return;
    if (const CORBA_Object_var object = Resolve(context, entry.name)) {
      m_finds.push_back({.key = {id, entry.kind}, .isContext = entry.isContext, .object = object});
    }
  }

  std::vector<Naming_Context_Info> TakeFinds() {
    std::ranges::stable_sort(m_finds, {}, [](const auto& find) { return WideText(find.key.id); });
    return std::move(m_finds);
  }

 private:
  const Pattern m_id;
  const Pattern m_kind;
  std::vector<Naming_Context_Info> m_finds;
};

}  // namespace

void NameServer::SetUri(WideText uri) {
  SWCharString route;
  SocksHelpers::SplitURI(uri, route, m_address);

  // Inside a location these characters would begin another address, or a key.
  constexpr std::u16string_view kDelimiters = u",/@#";
  SWCharString host;
  std::int32_t port = kDefaultPort;
  m_addressIsValid = CZQSocket::splitNamePort(m_address, host, port) && !host.empty() &&
                     host.view().find_first_of(kDelimiters) == host.npos;
  if (m_addressIsValid) m_address = CZQSocket::appendPort(host, port);
}

OBObjVar<Context> NameServer::Root() const {
  if (!m_addressIsValid) {
    throw Failure{NS_InvalidAddress,
                  SWCharString() << '"' << m_address << "\" is not the address of a name server."};
  }
  const SAnsiString location = SAnsiString("corbaloc::1.2@") << m_address << "/NameService";
  return Bounded<Context>(CORBA_Object_var(m_orb->string_to_object(location.c_str())));
}

void NameServer::CheckReachable() const {
  if (!Root()->_OB_remoteIsA(Context::_OB_id)) {
    throw Failure{NS_InvalidAddress, m_address + u" is no name server."};
  }
}

bool NameServer::IsSame(CORBA_Object* left, CORBA_Object* right) const {
  return CORBA_String_var(m_orb->object_to_string(left)).view() ==
         CORBA_String_var(m_orb->object_to_string(right)).view();
}

void NameServer::Register(const ID_Kind_Struct& parent, const ID_Kind_Struct& key,
                          CORBA_Object* object) const {
  const CosNaming_Name name = EntryName(parent, key);
  const OBObjVar<Context> root = Root();
  EnsureContext(*root, ContextName(parent));

  for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
    if (TryBind(*root, name, object)) return;
    const CORBA_Object_var holder = Resolve(*root, name);

    // An earlier call took effect although its answer was lost.
    if (IsSame(holder, object)) return;
    RequireDead(holder, *object);
    Evict(name, holder);
  }
  throw Failure{NS_CannotProceed, u"The entry of that name keeps changing."};
}

void NameServer::Evict(const CosNaming_Name& name, CORBA_Object* holder) const {
  // The service cannot compare and replace in one step. The probe may have taken long, so look
  // again that the entry has not passed to a living server meanwhile.
  const OBObjVar<Context> root = Root();
  try {
    if (IsSame(CORBA_Object_var(root->resolve(name)), holder)) root->unbind(name);
  } catch (const Context::NotFound&) {
    // Another server has cleared it.
  }
}

void NameServer::Unregister(const ID_Kind_Struct& parent, const ID_Kind_Struct& key) const {
  Root()->unbind(EntryName(parent, key));
}

std::vector<Naming_Context_Info> NameServer::Find(const ID_Kind_Struct& context,
                                                  const ID_Kind_Struct& pattern) const {
  const Pattern contextId(context.id);
  const Pattern contextKind(context.kind);
  const OBObjVar<Context> root = Root();

  Search search(pattern);
  for (const Entry& top : List(*root)) {
    if (!*context.id) search.Consider(*root, {}, top);

    const std::optional<SWCharString> path = contextId.RestOf(top.id);
    if (!top.isContext || !path || !contextKind.Matches(top.kind)) continue;
    if (const auto inner = Bounded<Context>(Resolve(*root, top.name))) {
      for (const Entry& entry : List(*inner)) search.Consider(*inner, *path, entry);
    }
  }
  return search.TakeFinds();
}

Liveness Probe(CORBA_Object* object) {
  if (!object) return Liveness::kDead;

  // A connection that was kept from an earlier call may have gone stale, so one break proves
  // nothing.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      return Bounded<CORBA_Object>(object)->_non_existent() ? Liveness::kDead : Liveness::kAlive;
    } catch (const CORBA_COMM_FAILURE&) {
      continue;
    } catch (const CORBA_TRANSIENT&) {
      return Liveness::kRefusing;
    } catch (const CORBA_SystemException&) {
      return Liveness::kSilent;
    }
  }
  return Liveness::kRefusing;
}

}  // namespace nameservice
