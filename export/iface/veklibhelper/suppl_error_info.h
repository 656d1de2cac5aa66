#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/plong.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// What a server said about an error beyond its code and messages. Copies are deep.
class VEK_API SupplErrorInfo {
 public:
  enum Discriminant : std::int32_t {
    Undefined = 0,  // The server sent something that this library does not know.
    NotUsed = 1,
    BatchError = 2,
  };

  class VEK_API ErrInfoBase {
   public:
    virtual ~ErrInfoBase();
  };

  // The outcome of a batch that failed in part.
  class VEK_API ErrInfoBatch : public ErrInfoBase {
   public:
    // A line break and the text of its failure code for each failed item, in the exception locale.
    Nimbra500::SWCharString FullErrorMessage() const;

    // 0 for a code that has no text.
    static std::uint32_t StringIdFromFailureCode(std::int32_t code);

    Nimbra500::ZQArray<PLong> m_failedItems;   // Object ids.
    Nimbra500::ZQArray<PLong> m_failureCodes;  // An HRESULT for each failed item.
    Nimbra500::ZQArray<PLong> m_untriedItems;  // Object ids.
  };

  SupplErrorInfo() = default;
  SupplErrorInfo(const SupplErrorInfo& other) { MemberCopy(other); }
  SupplErrorInfo& operator=(const SupplErrorInfo& other);

  Discriminant get_Discriminant() const { return m_discriminant; }

  void set_NotUsed() { Reset(NotUsed); }
  void set_Undefined() { Reset(Undefined); }

  // Without memory for the copy, this is a batch error that has no content.
  void set_BatchError(const ErrInfoBatch& batch);

  // An empty one, after an assertion, when there is none.
  ErrInfoBatch get_BatchError() const;

 private:
  void Reset(Discriminant discriminant);
  void MemberCopy(const SupplErrorInfo& other);

  Discriminant m_discriminant = NotUsed;
  std::unique_ptr<ErrInfoBatch> m_errInfo;
};

}  // namespace Veklibhelper500
