// The codes, messages and details that the broker's exceptions get as client exceptions.

#include <algorithm>
#include <typeinfo>

#include "platform/base/resources.h"
#include "platform/base/trace.h"
#include "platform/windows/hresult.h"
#include "veklibhelper/GenericClientException.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "GenericClientException";
constexpr char16_t kUnknownException[] = u"Unknown corba exception";

// The HRESULT and the id of the resource text that go together for one kind of exception.
struct Mapping {
  std::uint32_t code;
  std::uint32_t text;
};

constexpr Mapping kUnknown = {0x80040817, 42154};
constexpr Mapping kSocksNegotiation = {0x80040815, 47630};
constexpr Mapping kSocksServer = {0x80040816, 47631};

struct SystemExceptionRow {
  const std::type_info* type;
  Mapping mapping;
};

// Several exceptions share a text but have codes of their own, so the code tells more than the
// message: 42161 serves both CORBA_INTERNAL and CORBA_MARSHAL. CORBA_UNKNOWN has a row so that it
// gets the unknown mapping without the assertion in `ApplyUnknown`.
constexpr SystemExceptionRow kSystemExceptions[] = {
    {&typeid(CORBA_UNKNOWN), kUnknown},
    {&typeid(CORBA_BAD_PARAM), {0x80070057, 42155}},
    {&typeid(CORBA_NO_MEMORY), {0x8007000E, 42156}},
    {&typeid(CORBA_IMP_LIMIT), {0x80040800, 42157}},
    {&typeid(CORBA_COMM_FAILURE), {0x80040801, 42158}},
    {&typeid(CORBA_INV_OBJREF), {0x80004003, 42159}},
    {&typeid(CORBA_NO_PERMISSION), {0x80070005, 42160}},
    {&typeid(CORBA_INTERNAL), {0x80040802, 42161}},
    {&typeid(CORBA_MARSHAL), {0x80040803, 42161}},
    {&typeid(CORBA_INITIALIZE), {0x80040804, 42161}},
    {&typeid(CORBA_NO_IMPLEMENT), {0x80004001, 42162}},
    {&typeid(CORBA_BAD_TYPECODE), {0x80040805, 42163}},
    {&typeid(CORBA_BAD_OPERATION), {0x80040806, 42164}},
    {&typeid(CORBA_NO_RESOURCES), {0x80040807, 42165}},
    {&typeid(CORBA_NO_RESPONSE), {0x80040808, 42193}},
    {&typeid(CORBA_PERSIST_STORE), {0x80040809, 42166}},
    {&typeid(CORBA_BAD_INV_ORDER), {0x8004080A, 42161}},
    {&typeid(CORBA_TRANSIENT), {0x8004080B, 42161}},
    {&typeid(CORBA_FREE_MEM), {0x8004080C, 42167}},
    {&typeid(CORBA_INV_IDENT), {0x8004080D, 42161}},
    {&typeid(CORBA_INV_FLAG), {0x8004080E, 42161}},
    {&typeid(CORBA_INTF_REPOS), {0x8004080F, 42161}},
    {&typeid(CORBA_BAD_CONTEXT), {0x80040810, 42161}},
    {&typeid(CORBA_OBJ_ADAPTER), {0x80040811, 42159}},
    {&typeid(CORBA_DATA_CONVERSION), {0x80040812, 42161}},
    {&typeid(CORBA_OBJECT_NOT_EXIST), {0x80040813, 42159}},
    {&typeid(CORBA_INV_POLICY), {0x80040814, 42161}},
};

// The minor code of a SOCKS exception has the proxy's place in the chain, from 0, in its high half
// and the cause in its low half.
struct SocksCauseRow {
  std::uint16_t cause;
  std::uint32_t text;
};

// The text ids do not follow from the causes by a formula: cause 12 shares 47614 with cause 4, and
// 16 has 47622. The search is linear, so the order of the rows is free.
constexpr SocksCauseRow kSocksCauses[] = {
    {1, 47611},  {2, 47612},  {3, 47613},  {4, 47614},  {5, 47615},  {6, 47616},   {7, 47617},
    {8, 47618},  {9, 47619},  {10, 47620}, {11, 47621}, {12, 47614}, {13, 47623},  {14, 47624},
    {15, 47625}, {16, 47622}, {91, 47626}, {92, 47627}, {93, 47628}, {100, 47629},
};
constexpr std::uint32_t kUnknownSocksCause = 47614;

SWCharString SocksHop(const CORBA_SystemException& exception) {
  // Counts proxies from 1 for the reader. The addition binds tighter than `<<`, so the sum is what
  // gets written: minor code 0x0001005B gives "2".
  return SWCharString() << (exception.minor() >> 16) + 1;
}

SWCharString SocksCause(const CORBA_SystemException& exception) {
  // The cast keeps the low half: 0x0001005B gives 0x5B, which is 91 and selects text 47626.
  const auto cause = static_cast<std::uint16_t>(exception.minor());
  const auto* row = std::ranges::find(kSocksCauses, cause, &SocksCauseRow::cause);
  const bool isKnown = VEK_ASSERT(row != std::end(kSocksCauses), "Unknown SOCKS error %1", cause);
  // `row` is read only when a row was found, since the end of the table must not be dereferenced.
  // An unlisted cause is asserted and shown with the fallback text.
  return SResManager::LoadStringW(isKnown ? row->text : kUnknownSocksCause,
                                  GenericClientException::GetExceptionLocale());
}

void Apply(const Mapping& mapping, const GenericClientException::Arguments& args,
           GenericClientException& target) {
  target.set_ErrorCode(MakeHResult(mapping.code));
  // Adds to the message list, so it is meant to run once per exception; the constructors here
  // start with an empty list.
  target.add_Message(mapping.text, args);
}

void ApplyUnknown(GenericClientException& target) {
  // An exception without a mapping is reported here, while the client still gets a code and a
  // text.
  VEK_ASSERT(false, kUnknownException);
  Apply(kUnknown, {}, target);
}

const char16_t* StatusText(CORBA_CompletionStatus status) {
  switch (status) {
    case CORBA_COMPLETED_YES:
      return u" Status: Failed on the server.";
    case CORBA_COMPLETED_NO:
      return u" Status: Failed on the client.";
    case CORBA_COMPLETED_MAYBE:
      return u" Status: not known.";
    default:
      // An unexpected status adds nothing, and the detail stays well formed.
      return u"";
  }
}

}  // namespace

// Looks in the table first, then tries the two SOCKS exceptions, whose messages need arguments
// from the minor code. What remains gets the unknown mapping.
GenericClientException::GenericClientException(const CORBA_SystemException& exception) {
  const auto* row = std::ranges::find_if(kSystemExceptions, [&](const SystemExceptionRow& known) {
    // Compares the dynamic type exactly, so a class derived from a listed one does not match its
    // row. The `type_info` objects are compared, not their addresses, which need not be unique for
    // a type.
    return *known.type == typeid(exception);
  });
  if (row != std::end(kSystemExceptions)) {
    Apply(row->mapping, {}, *this);
  } else if (CORBA_SOCKS_NEGOTIATION::_narrow(&exception)) {
    Apply(kSocksNegotiation, {SocksHop(exception), SocksCause(exception)}, *this);
  } else if (CORBA_SOCKS_SERVER::_narrow(&exception)) {
    Apply(kSocksServer, {SocksHop(exception)}, *this);
  } else {
    ApplyUnknown(*this);
  }
  // For a call that was not completed this reads "Type:", the type id, " Status: Failed on the
  // client. Reason: " and the broker's reason.
  m_Detail << u"Type:" << exception._type_id() << StatusText(exception.completed()) << u" Reason: "
           << exception.reason();
}

// The cast selects the constructor for the base class; without it this constructor would delegate
// to itself.
GenericClientException::GenericClientException(const CORBA_UserException& exception)
    : GenericClientException(static_cast<const CORBA_Exception&>(exception)) {}

GenericClientException::GenericClientException(const CORBA_Exception&)
    : m_Detail(kUnknownException) {
  // Uses nothing from the exception itself, so user exceptions also get the unknown code and
  // trigger the assertion.
  ApplyUnknown(*this);
}

}  // namespace Veklibhelper500
