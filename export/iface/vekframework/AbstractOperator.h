#pragma once

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// A parsed criterion: a name and its arguments, which are a property's name and then a value. It
// does not change once parsed, so specs and threads share it.
class VEK_API AbstractOperator : public Nimbra500::CRefCount {
 public:
  enum Type : int { kAbstract, kFunctionCall, kRelational };

  // With `count` empty arguments.
  explicit AbstractOperator(const Nimbra500::SWCharString& name, int count = 0);

  virtual int getType() const;
  virtual Nimbra500::SWCharString getName() const;
  virtual Nimbra500::ZQArray<Nimbra500::SWCharString> getArguments() const;

  // "=(ZQ_NAME,srv1,)"
  virtual Nimbra500::SWCharString toString() const;

  void setArguments(const Nimbra500::SWCharString& first, const Nimbra500::SWCharString& second);

 protected:
  Nimbra500::SWCharString m_name;
  Nimbra500::ZQArray<Nimbra500::SWCharString> m_arguments;
};

using OperatorPtr = Nimbra500::CSmartRefCountPtr<AbstractOperator>;

}  // namespace Veklibhelper500
