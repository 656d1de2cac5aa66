/*
 * Finds the array of one object kind in a configuration message and returns a copy of its single
 * member, or of the whole array for services. Each step passes `o_error` on to the next: the
 * lookup sets it for a property that is no bag, and ExtractArray then sets it for a missing count.
 * Null alone does not tell an absent object from a faulty one, so callers have to look at the flag
 * as well.
 */
#include "veklibhelper/model/extraction.h"

#include "platform/base/trace.h"
#include "veklibhelper/config/array_bag.h"
#include "veklibhelper/property_ids.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using namespace PropId;

constexpr char kTraceSource[] = "quvafactory2";

// An array of a message, and the words for it in the assertions.
struct ObjectArray {
  int id;
  const char* function;
  const char* arrayNoun;
  // These two stay empty for kServices, which goes only through ExtractArray, where they are not
  // used.
  const char* objectNoun = "";
  const char* shortNoun = "";
};

// Operators search their logs for these texts, so the nouns stay even where they do not fit.
constexpr ObjectArray kNode{ZQ_ENTERPRISENODE, "ExtractEnterpriseNode", "services",
                            "enterprise node", "node"};
constexpr ObjectArray kInstall{ZQ_INSTALL, "ExtractInstall", "services", "enterprise node", "node"};
constexpr ObjectArray kServer{ZQ_SERVER, "ExtractServer", "server", "server", "node"};
constexpr ObjectArray kContainer{ZQ_SERVICECONTAINER, "ExtractServiceContainer", "ServiceContainer",
                                 "ServiceContainer", "ServiceContainer"};
constexpr ObjectArray kServices{ZQ_SERVICES, "ExtractServices", "services"};

const CWireObject* ExtractObjectBagFromModelObjects(const CWireObject& message, int id,
                                                    bool& o_error) {
  const CWireObject* array = NestedBag(&message, id);
  // An absent property is no error and gives null. The flag is assigned in both cases, so a value
  // left from an earlier call does not survive.
  o_error = !array && message.isExistingPropName(id);
  VEK_ASSERT(
      !o_error, ReportedAs("false"),
      "ExtractObjectBagFromModelObjects - requested array [prop id %1] is not a property bag", id);
  return array;
}

const CWireObject* ExtractArray(const CWireObject& message, const ObjectArray& kind,
                                bool& o_error) {
  const CWireObject* array = ExtractObjectBagFromModelObjects(message, kind.id, o_error);
  VEK_ASSERT(!o_error, "%1 - error while finding %2 in model property bag", kind.function,
             kind.arrayNoun);
  if (!array) return nullptr;

  // The array is returned even when its count is missing, and the caller decides whether it can
  // use it.
  o_error = !StoredTotal(array);
  VEK_ASSERT(!o_error, "%1 - malformed zq_total array for %2", kind.function, kind.arrayNoun);
  return array;
}

ZQConfigBagPtr ExtractSingleObject(const CWireObject& message, const ObjectArray& kind,
                                   bool& o_error) {
  const CWireObject* array = ExtractArray(message, kind, o_error);
  // A missing count is treated like zero here; only `o_error`, already set by ExtractArray, tells
  // the two apart.
  const std::int32_t count = StoredTotal(array).value_or(0);
  if (count == 0) return nullptr;
  // Several members, or a negative count, give null while `o_error` stays false, so only the
  // assertion tells of them. The same holds for a first member that is no bag.
  if (count != 1) {
    VEK_ASSERT(false, "%1 - %2 is not unique; can not extract %3.", kind.function, kind.objectNoun,
               kind.shortNoun);
    return nullptr;
  }

  if (const CWireObject* object = NestedBag(array, *MemberId(1))) {
    return MakeRef<CWireObject>(*object);
  }
  VEK_ASSERT(false, "%1 - Malformed %2 array", kind.function, kind.objectNoun);
  return nullptr;
}

}  // namespace

ZQConfigBagPtr ExtractEnterpriseNode(const CWireObject& message, bool& o_error) {
  return ExtractSingleObject(message, kNode, o_error);
}

ZQConfigBagPtr ExtractInstall(const CWireObject& message, bool& o_error) {
  return ExtractSingleObject(message, kInstall, o_error);
}

ZQConfigBagPtr ExtractServer(const CWireObject& message, bool& o_error) {
  return ExtractSingleObject(message, kServer, o_error);
}

ZQConfigBagPtr ExtractServiceContainer(const CWireObject& message, bool& o_error) {
  return ExtractSingleObject(message, kContainer, o_error);
}

ZQConfigBagPtr ExtractServices(const CWireObject& message, bool& o_error) {
  const CWireObject* array = ExtractArray(message, kServices, o_error);
  // An array without a count is still copied, so a result that is not null can come together with
  // a true `o_error`.
  return array ? MakeRef<CWireObject>(*array) : nullptr;
}

}  // namespace Veklibhelper500
