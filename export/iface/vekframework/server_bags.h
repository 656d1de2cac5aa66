#pragma once

#include "platform/base/containers.h"
#include "platform/base/ref_count.h"
#include "veklibhelper/propwireob.h"

namespace Veklibhelper500 {

// The description of one server, or of one of its services.
using BagPtr = Nimbra500::CSmartRefCountPtr<CPropWireObject>;

// Unlike an order by address, this one carries over to copies that are made in turn, which taking
// servers in rotation depends on. Null comes first.
struct OlderBagFirst {
  bool operator()(const BagPtr& left, const BagPtr& right) const {
    return right && (!left || left->GetCreationNumber() < right->GetCreationNumber());
  }
};

using BagSet = Nimbra500::ZQSet<BagPtr, OlderBagFirst>;
using BagArray = Nimbra500::ZQArray<BagPtr>;

}  // namespace Veklibhelper500
