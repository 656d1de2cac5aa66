#include "veklibhelper/model/records.h"

#include <algorithm>
#include <new>

#include "platform/base/int_cast.h"
#include "platform/base/trace.h"
#include "veklibhelper/config/value_access.h"
#include "veklibhelper/property_ids.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;
using namespace PropId;

constexpr char kTraceSource[] = "quvafactory2";

bool ReadRequired(const CWireObject* bag, int id, const char* name, auto& value) {
  return VEK_ASSERT(GetValue(bag, id, value), ReportedAs("false"),
                    "ConvertFromWireObject - src is missing %1 property", name);
}

void FillBags(const CWireObject& bag, VEK_VEKi_info_wire_ob& record) { bag.Get(record.propBag); }

void FillBags(const CWireObject& bag, VEK_VEKi_info_wire_ob3& record) {
  record.propBag = bag.MakeURLA().c_str();
  record.scheduleInfo = "";
  record.processingInfo = "";
}

bool ConvertFromWireObject(const CWireObject* bag, auto& record) {
  SWCharString name;
  std::int32_t type = 0;
  std::int32_t id = 0;
  std::int32_t parentId = 0;
  if (!bag || !ReadRequired(bag, ZQ_NAME, "ZQ_NAME", name) ||
      !ReadRequired(bag, ZQ_OBTYPE, "ZQ_OBTYPE", type) || !ReadRequired(bag, ZQ_ID, "ZQ_ID", id) ||
      !ReadRequired(bag, ZQ_PARENTID, "ZQ_PARENTID", parentId)) {
    return false;
  }
  record.name = name.c_str();
  record.objType = static_cast<CORBA_UShort>(type);
  record.uid = static_cast<CORBA_ULong>(id);
  record.parentId = static_cast<CORBA_ULong>(parentId);
  FillBags(*bag, record);
  return true;
}

template <class Sequence>
bool ConvertList(const std::vector<ZQConfigBagPtr>& bags, OBSeqVar<Sequence>& records) try {
  records = new Sequence(int_cast<CORBA_ULong>(bags.size()));
  const bool converted = std::ranges::all_of(bags, [&](const ZQConfigBagPtr& bag) {
    typename Sequence::value_type record{};
    if (!ConvertFromWireObject(bag.Get(), record)) return false;
    records->append(std::move(record));
    return true;
  });
  std::ranges::reverse(*records);
  return converted;
} catch (const std::bad_alloc&) {
  return VEK_ASSERT(0, "ConvertFromEx3WireObject - memory allocation failure");
}

}  // namespace

bool ConvertFromWireObject(const std::vector<ZQConfigBagPtr>& bags,
                           OBSeqVar<VEK_VEKi_InfoWireObjects>& records) {
  return ConvertList(bags, records);
}

bool ConvertFromEx3WireObject(const std::vector<ZQConfigBagPtr>& bags,
                              OBSeqVar<VEK_VEKi_InfoWireObjects3>& records) {
  return ConvertList(bags, records);
}

}  // namespace Veklibhelper500
