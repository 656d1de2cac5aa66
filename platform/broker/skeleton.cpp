#include "platform/broker/skeleton.h"

#include "platform/broker/internal/servant_table.h"

CORBA_Object_skel::~CORBA_Object_skel() {
  // A reference is still kept only if the servant is not on the heap; releasing it has no use.
  static_cast<void>(broker::ServantTable::Instance().Disconnect(*this)._retn());
}

bool CORBA_Object_skel::_non_existent() { return false; }

bool CORBA_Object_skel::_is_local() const { return true; }

std::shared_ptr<OBBinding> CORBA_Object_skel::_OB_binding() const {
  return broker::ServantTable::Instance().Connect(const_cast<CORBA_Object_skel&>(*this));
}

bool CORBA_Object_skel::_OB_dispatch(OBServerRequest& request) {
  static constexpr OBHandler kHandlers[] = {
      {"_is_a", OBUpcall<&CORBA_Object::_is_a>},
      {"_non_existent", OBUpcall<&CORBA_Object::_non_existent>},
      // The spelling of brokers older than CORBA 2.3.
      {"_not_existent", OBUpcall<&CORBA_Object::_non_existent>},
  };
  const CORBA_Long index = _OB_findOperation(request.Operation(), kHandlers);
  if (index >= 0) kHandlers[index].upcall(*this, request);
  return index >= 0;
}

VEK_HOT CORBA_Long CORBA_Object_skel::_OB_findOperation(const char* name,
                                                        std::span<const OBHandler> table) {
  // A binary search that stops at the first equal name, which spares a comparison on each request.
  std::size_t low = 0, high = table.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const int order = std::strcmp(name, table[middle].operation);
    if (order == 0) return static_cast<CORBA_Long>(middle);
    if (order < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return -1;
}

VEK_HOT bool CORBA_Object_skel::_OB_dispatchTo(std::span<const OBHandler> table,
                                               OBServerRequest& request) {
  const CORBA_Long index = _OB_findOperation(request.Operation(), table);
  if (index < 0) return CORBA_Object_skel::_OB_dispatch(request);
  table[index].upcall(*this, request);
  return true;
}
