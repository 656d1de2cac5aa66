#include "veklibhelper/config/value_access.h"

#include "veklibhelper/config/array_bag.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

bool GetValue(const CWireObject* bag, int id, std::int32_t& value) {
  return bag && bag->GetPropLong(id, value);
}

bool GetValue(const CWireObject* bag, int id, double& value) {
  return bag && bag->GetPropDouble(id, value);
}

bool GetValue(const CWireObject* bag, int id, SWCharString& value) {
  return bag && bag->GetPropString(id, value);
}

bool PutValue(CWireObject& bag, int id, std::int32_t value) { return bag.SetPropLong(id, value); }

bool PutValue(CWireObject& bag, int id, double value) { return bag.SetPropDouble(id, value); }

bool PutValue(CWireObject& bag, int id, const SWCharString& value) {
  return bag.SetPropString(id, value);
}

ZQConfigBagPtr CopyOfBag(const CWireObject* bag, int id) {
  if (const CWireObject* nested = NestedBag(bag, id)) {
    return MakeRef<CWireObject>(*nested, TypeHolder::eUrlVersion3);
  }
  SWCharString text;
  if (!GetValue(bag, id, text)) return nullptr;
  return MakeRef<CWireObject>(text, TypeHolder::eUrlVersion3);
}

}  // namespace Veklibhelper500
