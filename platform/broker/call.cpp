#include "platform/broker/call.h"

#include "platform/broker/internal/binding.h"
#include "platform/broker/internal/connectors.h"
#include "platform/broker/internal/interception.h"
#include "platform/broker/internal/streams.h"
#include "platform/broker/internal/translate.h"

#include <omniORB4/IOP_C.h>

namespace {

constexpr int kMaxForwards = 32;

class Call final : public omniCallDescriptor {
 public:
  Call(const OBOperation& operation, OBRequest& request)
      : omniCallDescriptor(nullptr, operation.name, operation.nameSize, operation.oneway, nullptr,
                           0, false),
        m_raises(operation.raises),
        m_request(request),
        m_arguments(broker::BodyWriter::Of<&OBRequest::WriteArguments>(request)) {}

  // Runs before each attempt, and so after each forward.
  VEK_HOT void initialiseCall(cdrStream& stream) override {
    if (m_attempts++ > kMaxForwards) throw CORBA_TRANSIENT("the call was forwarded too often");
    broker::CheckProtocol(stream);
    m_arguments.CheckFits(stream);
  }

  VEK_HOT void marshalArguments(cdrStream& stream) override { m_arguments.CopyTo(stream); }

  VEK_HOT void unmarshalReturnedValues(cdrStream& stream) override {
    ReadReply(stream, [this](OBInput& in) { m_request.ReadResults(in); });
  }

  // `connection` is null in a call within the process.
  void userException(cdrStream& stream, omni::IOP_C* connection, const char* id) override {
    const OBRaises::Maker make = m_raises.Find(id);
    if (make) {
      std::unique_ptr<CORBA_UserException> exception = make();
      ReadReply(stream, [&](OBInput& in) { exception->_OB_unmarshal(in); });
      m_exception = std::move(exception);
    } else {
      m_exception = std::make_unique<CORBA_UNKNOWN>();
    }
    if (connection) connection->RequestCompleted(/*skip=*/!make);
  }

  // Not thrown where it is read: in a call within the process, omniORB would take it for a fault.
  void RaiseUserException() const {
    if (m_exception) m_exception->_raise();
  }

 private:
  template <class Reader>
  static void ReadReply(cdrStream& stream, Reader read) {
    broker::AfterCompletion([&] {
      broker::StreamInput in(stream);
      read(in);
    });
  }

  const OBRaises& m_raises;
  OBRequest& m_request;
  const broker::Body m_arguments;
  int m_attempts = 0;
  std::unique_ptr<CORBA_Exception> m_exception;
};

}  // namespace

VEK_HOT void OBInvoke(const CORBA_Object& target, const OBOperation& operation,
                      OBRequest& request) {
  const std::shared_ptr<OBBinding> binding = target._OB_binding();
  if (!binding) throw CORBA_NO_IMPLEMENT();

  omniObjRef& reference = binding->Target();
  Call call(operation, request);
  broker::InterceptCall(operation, [&] {
    broker::Translated([&] { reference._invoke(call); });
    call.RaiseUserException();
  });
}
