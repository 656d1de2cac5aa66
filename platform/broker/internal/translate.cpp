#include "platform/broker/internal/translate.h"

#include <string_view>

namespace broker {
namespace {

template <class Ours>
void ThrowOurs(const CORBA::SystemException& theirs) {
  std::string reason = theirs._name();
  if (const char* detail = theirs.NP_minorString()) reason.append(": ").append(detail);
  throw Ours(std::move(reason), theirs.minor(),
             static_cast<CORBA_CompletionStatus>(theirs.completed()));
}

template <class Theirs>
void ThrowTheirs(const CORBA_SystemException& ours) {
  throw Theirs(ours.minor(), static_cast<CORBA::CompletionStatus>(ours.completed()));
}

struct Row {
  std::string_view id;
  void (*throwOurs)(const CORBA::SystemException&);
  void (*throwTheirs)(const CORBA_SystemException&);
};

#define OB_ROW(name) {CORBA_##name::_OB_id, ThrowOurs<CORBA_##name>, ThrowTheirs<CORBA::name>},
constexpr Row kRows[] = {
    {"IDL:omg.org/CORBA/TIMEOUT:1.0", ThrowOurs<CORBA_NO_RESPONSE>, ThrowTheirs<CORBA::TIMEOUT>},
    OB_ROW(COMM_FAILURE) OB_PLAIN_SYSTEM_EXCEPTIONS(OB_ROW)};
#undef OB_ROW

const Row& RowFor(std::string_view id) {
  for (const Row& row : kRows) {
    if (row.id == id) return row;
  }
  return RowFor(CORBA_UNKNOWN::_OB_id);
}

}  // namespace

void RaiseOurs(const CORBA::SystemException& exception) {
  RowFor(exception._rep_id()).throwOurs(exception);
  std::terminate();
}

void RaiseTheirs(const CORBA_SystemException& exception) {
  RowFor(exception._type_id()).throwTheirs(exception);
  std::terminate();
}

}  // namespace broker
