// The input is a "corbaloc:" or "IOR:" text, or else the octets that an "IOR:" text spells.

#include <string>

#include "harness.h"
#include "platform/broker/internal/binding.h"
#include "platform/broker/orb.h"
#include "veklibhelper/parseior.h"

using namespace Nimbra500;
using namespace Veklibhelper500;

// omniORB loses a few bytes when it refuses a text without a terminator in a profile, and a
// "corbaloc:" text whose version is not 1.x.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:cdrStream::unmarshalRawString\n"
         "leak:corbalocURIHandler::locToObject\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace fuzz {
namespace {

std::string ReferenceText(std::string_view input) {
  if (input.starts_with("corbaloc:") || input.starts_with("IOR:")) return std::string(input);
  return "IOR:" +
         OBOctetsToAscii({reinterpret_cast<const CORBA_Octet*>(input.data()), input.size()});
}

std::string AddressesIn(const char* reference) {
  std::list<CZQSocket::Address> addresses;
  SWCharString listing;
  try {
    ParseIOR(reference, addresses);
  } catch (const CORBA_MARSHAL&) {
    listing << u"malformed ";
  }
  for (const auto& [host, port, family] : addresses)
    listing << host << u':' << port << u':' << family << u' ';
  return std::string(ToSAnsiString(listing).view());
}

// All that a first call does with the profiles, short of resolving a host and connecting to it.
void PrepareCall(const CORBA_Object& object) try {
  object._OB_binding()->Target();
} catch (const CORBA_INV_OBJREF&) {
  // No profile can be used.
}

}  // namespace

void Run(std::string_view input) {
  static CORBA_ORB* const orb = CORBA_ORB_init();
  const std::string text = ReferenceText(input);
  const bool isIor = text.starts_with("IOR:");
  const std::string addresses = isIor ? AddressesIn(text.c_str()) : "";

  CORBA_Object_var object;
  try {
    object = orb->string_to_object(text.c_str());
  } catch (const CORBA_INV_OBJREF&) {
    return;
  }

  const CORBA_String_var written = orb->object_to_string(object);
  const CORBA_Object_var again = orb->string_to_object(written);
  RequireSame(CORBA_String_var(orb->object_to_string(again)).view(), written.view(),
              "a reference's text gives the same reference");
  if (isIor) RequireSame(AddressesIn(written), addresses, "a reference keeps its addresses");
  if (object) PrepareCall(*object);
}

}  // namespace fuzz
