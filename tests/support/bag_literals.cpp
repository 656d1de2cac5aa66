#include "support/bag_literals.h"

#include "veklibhelper/property_ids.h"
#include "veklibhelper/wireob_holder.h"

namespace bag_literals {

using namespace Nimbra500;
using namespace Veklibhelper500;
using PropId::ZQ_TOTAL;

Value::Value(const CWireObject& bag) : cell(MakeRef<WireObjectHolder>(bag)) {}

Value ReadOnly(Value value) {
  value.cell->setPropBit(CWireObject::ePropReadOnly);
  return value;
}

CWireObject Bag(std::initializer_list<std::pair<PropKey, Value>> properties) {
  CWireObject bag;
  for (const auto& [key, value] : properties) bag.SetPropW(key.id, value.cell);
  return bag;
}

CWireObject Array(std::initializer_list<Value> members) {
  CWireObject array;
  int count = 0;
  for (const Value& member : members) {
    array.SetPropW(CWireObject::LookupProperty(SWCharString() << ++count), member.cell);
  }
  array.SetPropLong(ZQ_TOTAL, count);
  return array;
}

CWireObject With(CWireObject bag, PropKey key, Value value) {
  bag.SetPropW(key.id, value.cell);
  return bag;
}

std::string Show(const CWireObject& bag) {
  SAnsiString text = "{";
  for (const auto& [id, cell] : bag.GetPropertyIterator()) {
    SWCharStringCI name;
    CWireObject::LookupProperty(id, name);
    text << ' ' << name << '=';
    if (bag.isBagProp(id)) {
      text << Show(bag.GetPropBag(id));
    } else {
      SWCharString value;
      cell->ToString(value);
      text << value << ':' << static_cast<int>(cell->getKind());
    }
  }
  return std::string(text.view()) + " }";
}

CSmartRefCountPtr<const CWireObject> Received(const CWireObject& bag) {
  return MakeRef<CWireObject>(bag.MakeURLA());
}

}  // namespace bag_literals
