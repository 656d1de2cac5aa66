#pragma once

#include <exception>
#include <string>
#include <utility>

#include "platform/base/export.h"
#include "platform/broker/types.h"

class OBInput;
class OBOutput;

class VEK_API CORBA_Exception : public std::exception {
 public:
  ~CORBA_Exception() override;

  // Throws a copy, as its IDL class.
  [[noreturn]] virtual void _raise() const = 0;

  // The repository id, such as "IDL:omg.org/CORBA/TRANSIENT:1.0". Both names give the same text.
  virtual const char* _type_id() const = 0;
  const char* _OB_typeId() const { return _type_id(); }

  // A copy on the heap, which the caller deletes.
  virtual CORBA_Exception* _OB_clone() const = 0;

  const char* what() const noexcept override;
};

// Gives the class `Self`, which has a constant `_OB_id`, the members that every exception needs.
template <class Self, class Base>
class OBExceptionOf : public Base {
 public:
  using Base::Base;

  [[noreturn]] void _raise() const override { throw static_cast<const Self&>(*this); }
  const char* _type_id() const override { return Self::_OB_id; }
  CORBA_Exception* _OB_clone() const override { return new Self(static_cast<const Self&>(*this)); }

  // Null for an exception of another class.
  static Self* _narrow(CORBA_Exception* exception) { return dynamic_cast<Self*>(exception); }
  static const Self* _narrow(const CORBA_Exception* exception) {
    return dynamic_cast<const Self*>(exception);
  }
};

// The base of the exceptions that IDL declares. Generated form:
//
//   class VEK_API Refused : public OBUserException<Refused> {
//    public:
//     static constexpr char _OB_id[] = "IDL:Refused:1.0";
//     CORBA_Short code{};
//     CORBA_WString_var why;
//     void _OB_marshal(OBOutput& out) const override { OBMarshalFields(out, code, why.view()); }
//     void _OB_unmarshal(OBInput& in) override { OBUnmarshalFields(in, code, why); }
//   };
//
// `view()` sends a missing text as an empty one. OBMarshal and OBUnmarshal need not be generated.
class VEK_API CORBA_UserException : public CORBA_Exception {
 public:
  ~CORBA_UserException() override;

  // The members alone, without the repository id that precedes them on the wire.
  virtual void _OB_marshal(OBOutput&) const {}
  virtual void _OB_unmarshal(OBInput&) {}
};

template <class Self>
using OBUserException = OBExceptionOf<Self, CORBA_UserException>;

enum CORBA_CompletionStatus : CORBA_ULong {
  CORBA_COMPLETED_YES,
  CORBA_COMPLETED_NO,
  CORBA_COMPLETED_MAYBE
};

// The reason is a text for logs. It does not travel: the receiving side composes its own.
class VEK_API CORBA_SystemException : public CORBA_Exception {
 public:
  CORBA_SystemException() = default;
  CORBA_SystemException(CORBA_ULong minorCode, CORBA_CompletionStatus completed)
      : m_minor(minorCode), m_completed(completed) {}
  explicit CORBA_SystemException(std::string reason, CORBA_ULong minorCode = 0,
                                 CORBA_CompletionStatus completed = CORBA_COMPLETED_NO)
      : m_reason(std::move(reason)), m_minor(minorCode), m_completed(completed) {}

  // Never null.
  const char* reason() const { return m_reason.c_str(); }
  CORBA_ULong minor() const { return m_minor; }
  CORBA_CompletionStatus completed() const { return m_completed; }
  void completed(CORBA_CompletionStatus status) { m_completed = status; }

  const char* what() const noexcept override;

 private:
  std::string m_reason;
  CORBA_ULong m_minor = 0;
  CORBA_CompletionStatus m_completed = CORBA_COMPLETED_NO;
};

// The standard system exceptions that add nothing to their base: all but COMM_FAILURE.
// clang-format off
#define OB_PLAIN_SYSTEM_EXCEPTIONS(X)                                                        \
  X(UNKNOWN) X(BAD_PARAM) X(NO_MEMORY) X(IMP_LIMIT) X(INV_OBJREF) X(NO_PERMISSION)           \
  X(INTERNAL) X(MARSHAL) X(INITIALIZE) X(NO_IMPLEMENT) X(BAD_TYPECODE) X(BAD_OPERATION)      \
  X(NO_RESOURCES) X(NO_RESPONSE) X(PERSIST_STORE) X(BAD_INV_ORDER) X(TRANSIENT) X(FREE_MEM)  \
  X(INV_IDENT) X(INV_FLAG) X(INTF_REPOS) X(BAD_CONTEXT) X(OBJ_ADAPTER) X(DATA_CONVERSION)    \
  X(OBJECT_NOT_EXIST) X(INV_POLICY) X(TRANSACTION_REQUIRED) X(TRANSACTION_ROLLEDBACK)        \
  X(INVALID_TRANSACTION)
// clang-format on

#define OB_DECLARE_SYSTEM_EXCEPTION(name)                                                  \
  class VEK_API CORBA_##name : public OBExceptionOf<CORBA_##name, CORBA_SystemException> { \
   public:                                                                                 \
    static constexpr char _OB_id[] = "IDL:omg.org/CORBA/" #name ":1.0";                    \
    using OBExceptionOf::OBExceptionOf;                                                    \
  };
OB_PLAIN_SYSTEM_EXCEPTIONS(OB_DECLARE_SYSTEM_EXCEPTION)
OB_DECLARE_SYSTEM_EXCEPTION(SOCKS_NEGOTIATION)
OB_DECLARE_SYSTEM_EXCEPTION(SOCKS_SERVER)
#undef OB_DECLARE_SYSTEM_EXCEPTION

class VEK_API CORBA_COMM_FAILURE : public OBExceptionOf<CORBA_COMM_FAILURE, CORBA_SystemException> {
 public:
  static constexpr char _OB_id[] = "IDL:omg.org/CORBA/COMM_FAILURE:1.0";
  using OBExceptionOf::OBExceptionOf;

  // The endpoint that could not be bound; empty and 0 for other failures. The family is 2 or 23.
  const char* host() const { return m_host.c_str(); }
  CORBA_UShort port() const { return m_port; }
  CORBA_UShort family() const { return m_family; }
  void _OB_setEndpoint(std::string host, CORBA_UShort port, CORBA_UShort family);

 private:
  std::string m_host;
  CORBA_UShort m_port = 0;
  CORBA_UShort m_family = 0;
};

// Writes the exception's type, reason, minor code and status as one line on standard error.
VEK_API void OBPrintException(const CORBA_SystemException& exception);

// Out of line, so that the checks in inline code stay small.
[[noreturn]] VEK_API void OBRaiseBadParam(const char* reason);
[[noreturn]] VEK_API void OBRaiseMarshal(const char* reason);
