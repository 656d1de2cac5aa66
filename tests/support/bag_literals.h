#pragma once

// Bags written as literals:
//
//   Bag({{ZQ_NAME, u"Alpha"}, {ZQ_CONFIG, Array({1, 2.5, true})}})

#include <initializer_list>
#include <string>
#include <utility>

#include "veklibhelper/wireob.h"

namespace bag_literals {

using Veklibhelper500::CWireObject;
using Veklibhelper500::PropKey;
using Veklibhelper500::TypeHolder;

struct Value {
  template <class T>
  Value(const T& value) : cell(TypeHolder::CreateTypeHolder(value, TypeHolder::eUrlVersion3)) {}
  Value(const CWireObject& bag);

  TypeHolder::Ptr cell;
};

Value ReadOnly(Value value);
CWireObject Bag(std::initializer_list<std::pair<PropKey, Value>> properties);
CWireObject Array(std::initializer_list<Value> members);
CWireObject With(CWireObject bag, PropKey key, Value value);

// Names, kinds and values, for comparing bags in a form that can be read.
std::string Show(const CWireObject& bag);

// The bag as a peer would receive it.
Nimbra500::CSmartRefCountPtr<const CWireObject> Received(const CWireObject& bag);

}  // namespace bag_literals
