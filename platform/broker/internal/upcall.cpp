#include "platform/broker/internal/upcall.h"

#include <optional>

#include "platform/base/clock.h"
#include "platform/broker/internal/delegate.h"
#include "platform/broker/internal/interception.h"
#include "platform/broker/internal/streams.h"
#include "platform/broker/internal/translate.h"

namespace broker {
namespace {

constexpr auto kDrainPatience = Nimbra500::STimeSpan::FromSeconds(2);

constinit std::atomic<bool> g_draining{false};
constinit std::atomic<int> g_upcalls{0};

class UpcallCount {
 public:
  UpcallCount() { ++g_upcalls; }
  ~UpcallCount() { --g_upcalls; }
};

// One of our user exceptions, in the form in which omniORB sends it.
class UserExceptionReply final : public CORBA::UserException {
 public:
  explicit UserExceptionReply(const CORBA_UserException& exception)
      // NOLINTNEXTLINE(bugprone-throw-keyword-missing)
      : m_reply(std::make_shared<const Reply>(exception)) {}

  const Body& Members() const { return m_reply->members; }

  void _raise() const override { throw *this; }
  const char* _NP_repoId(int* size) const override {
    *size = static_cast<int>(IdSize());
    return m_reply->exception->_type_id();
  }
  void _NP_marshal(cdrStream& stream) const override {
    // omniORB sizes this reply four octets off, which would misjudge the padding before a double.
    m_reply->members.CopyTo(stream, sizeof(CORBA_ULong) + IdSize());
  }
  CORBA::Exception* _NP_duplicate() const override { return new UserExceptionReply(*this); }
  const char* _NP_typeId() const override { return "Exception/UserException/UserExceptionReply"; }

 private:
  // Copies of the reply share the exception, whose members the body writes.
  struct Reply {
    explicit Reply(const CORBA_UserException& thrown)
        : exception(static_cast<CORBA_UserException*>(thrown._OB_clone())),
          members(BodyWriter::Of<&CORBA_UserException::_OB_marshal>(*exception)) {}

    const std::unique_ptr<const CORBA_UserException> exception;
    const Body members;
  };

  std::size_t IdSize() const { return std::strlen(m_reply->exception->_type_id()) + 1; }

  std::shared_ptr<const Reply> m_reply;
};

class Upcall final : public omniCallDescriptor {
 public:
  Upcall(omniCallHandle& call, OBUpcallSteps& steps, const OBRaises& raises)
      : omniCallDescriptor(&Run, call.operation_name(), std::strlen(call.operation_name()) + 1,
                           false, raises.ids.data(), static_cast<int>(raises.ids.size()), true),
        m_call(call),
        m_steps(steps),
        m_raises(raises) {}

  VEK_HOT void unmarshalArguments(cdrStream& stream) override {
    if (!m_steps.HasArguments()) return;
    StreamInput in(stream);
    m_steps.ReadArguments(in);
  }

  VEK_HOT void marshalReturnedValues(cdrStream& stream) override { m_results->CopyTo(stream); }

 private:
  VEK_HOT static void Run(omniCallDescriptor* self, omniServant*) {
    auto& upcall = static_cast<Upcall&>(*self);
    upcall.InvokeServant();
    upcall.PrepareResults();
    InterceptReply();
  }

  VEK_HOT void PrepareResults() {
    AfterCompletion([this] {
      CheckFits(m_results.emplace(BodyWriter::Of<&OBUpcallSteps::WriteResults>(m_steps)));
    });
  }

  VEK_HOT void InvokeServant() {
    try {
      m_steps.Invoke();
    } catch (const CORBA_SystemException&) {
      throw;
    } catch (const CORBA_UserException& exception) {
      if (!m_raises.Find(exception._type_id())) throw Unknown();
      AfterCompletion([&] {
        const UserExceptionReply reply(exception);
        CheckFits(reply.Members());
        throw reply;
      });
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      throw Unknown();
    }
  }

  static CORBA_UNKNOWN Unknown() { return CORBA_UNKNOWN(0, CORBA_COMPLETED_MAYBE); }

  void CheckFits(const Body& reply) {
    if (m_call.iop_s()) reply.CheckFits(m_call.iop_s()->getStream());
  }

  omniCallHandle& m_call;
  OBUpcallSteps& m_steps;
  const OBRaises& m_raises;
  std::optional<Body> m_results;
};

class ServerRequest final : public OBServerRequest {
 public:
  ServerRequest(omniCallHandle& call, omniServant& delegate) : m_call(call), m_delegate(delegate) {}

  VEK_HOT const char* Operation() const override { return m_call.operation_name(); }

  VEK_HOT void Serve(OBUpcallSteps& steps, const OBRaises& raises) override {
    Upcall upcall(m_call, steps, raises);
    m_call.upcall(&m_delegate, upcall);
  }

 private:
  omniCallHandle& m_call;
  omniServant& m_delegate;
};

}  // namespace

VEK_HOT void Dispatch(Delegate& delegate, omniCallHandle& call) {
  const UpcallCount counted;
  try {
    if (g_draining) throw CORBA_TRANSIENT();
    const OBObjVar<CORBA_Object_skel> servant = delegate.Share();
    if (!servant) throw CORBA_OBJECT_NOT_EXIST();
    ServerRequest request(call, delegate);
    InterceptRequest(call, [&] {
      if (!servant->_OB_dispatch(request)) throw CORBA_BAD_OPERATION();
    });
  } catch (const CORBA_SystemException& exception) {
    RaiseTheirs(exception);
  } catch (const std::bad_alloc&) {
    RaiseTheirs(CORBA_NO_MEMORY(0, CORBA_COMPLETED_MAYBE));
  }
}

bool DrainUpcalls() {
  g_draining = true;
  const auto deadline = Nimbra500::STime::GetCurrentTime() + kDrainPatience;
  // A servant may itself have called exit.
  const int own = RequestsServedOnThisThread();
  while (g_upcalls > own) {
    if (Nimbra500::STime::GetCurrentTime() > deadline) return false;
    Nimbra500::SleepFor(Nimbra500::STimeSpan(1));
  }
  return own == 0;
}

}  // namespace broker
