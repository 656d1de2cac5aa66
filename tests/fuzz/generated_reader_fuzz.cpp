// The input is a letter that picks a type from `kReaders`, and then a value of it in CDR. A capital
// says that the value is not in the local byte order.

#include <cctype>
#include <sstream>

#include "harness.h"
#include "idl/ImplServ.h"
#include "idl/VEKa.h"
#include "idl/VEKi.h"
#include "idl/VEKs.h"
#include "platform/broker/ior.h"
#include "veklibhelper/client_exception_mapper.h"
#include "veklibhelper/wireob.h"
#include "veklibhelper/zqc_corba_any_variant.h"

using namespace Veklibhelper500;

namespace fuzz {
namespace {

// What the library goes on to do with a value that a peer has sent.

void Use(const auto&) {}

template <class... Types>
void Extract(const CORBA_Any& any) {
  const auto extract = [&]<class T>(const T* value) {
    try {
      any >>= value;
    } catch (const CORBA_MARSHAL&) {
      // The octets have passed their type code, but an enumerator may still be out of range.
    }
  };
  (extract(static_cast<const Types*>(nullptr)), ...);
}

void Use(const CORBA_Any& any) {
  Extract<CORBA_Any, VEK_property, VEK_message_union, VEK_VEKi_InfoStore::BatchError>(any);
  ScopedVariant variant;
  zqcCORBA_AnyToVARIANT(any, variant);
}

void Use(const OBVarSeq<VEK_property>& properties) {
  const CWireObject bag(properties);
  bag.GetTotalSize();
  bag.MakeURLA();
  std::ostringstream listing;
  bag.Dump(listing);
}

void Use(const VEK_vek_abuse& refusal) {
  GenericClientException mapped;
  MapServerException(refusal, __FILE__, __LINE__, mapped);
}

template <class T>
void ReadAndWrite(OBInput& in) {
  T value;
  try {
    OBUnmarshal(value, in);
  } catch (const CORBA_MARSHAL&) {
    return;
  }

  OBOutput written, rewritten;
  OBMarshal(T(value), written);
  OBInput back(written.Octets());
  T again;
  OBUnmarshal(again, back);
  Require(back.AtHand() == 0, "a reader takes all that its writer wrote");
  OBMarshal(again, rewritten);
  RequireSame(OBOctetsToAscii(rewritten.Octets()), OBOctetsToAscii(written.Octets()),
              "a value's octets give the same value");
  Use(value);
}

// The seeds depend on this order.
constexpr void (*kReaders[])(OBInput&) = {
    ReadAndWrite<CORBA_Any>,
    ReadAndWrite<OBVarSeq<VEK_property>>,
    ReadAndWrite<VEK_vek_abuse>,
    ReadAndWrite<ImplServ_QUVAFactory::connection_failure>,
    ReadAndWrite<ImplServ_QUVAFactory::SeqObjects>,
    ReadAndWrite<VEK_VEKa_VEKListener::EventStruct>,
    ReadAndWrite<VEK_VEKi_InfoWireObjects>,
    ReadAndWrite<VEK_VEKi_InfoWireObjectsBatch3>,
    ReadAndWrite<VEK_VEKi_InfoWireObjectsBatch_WPN4>,
    ReadAndWrite<VEK_VEKi_InfoWireObjectIDExs>,
    ReadAndWrite<VEK_VEKs_Batch::BatchInStream>,
    ReadAndWrite<VEK_VEKs_Batch::BatchOutStream>,
};

}  // namespace

void Run(std::string_view input) {
  if (input.empty()) return;
  const std::span octets(reinterpret_cast<const CORBA_Octet*>(input.data()), input.size());
  const std::size_t index = std::tolower(octets[0]) - 'a';
  OBInput in(octets.subspan(1), std::isupper(octets[0]));
  if (index < std::size(kReaders)) kReaders[index](in);
}

}  // namespace fuzz
