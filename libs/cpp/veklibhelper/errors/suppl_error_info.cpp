/*
 * Holds the optional batch supplement of an error and renders its failure codes as localized text.
 * Setting a batch and copying one from another object both go through Reset, which drops the old
 * batch first. If memory then runs out, the discriminant says BatchError while no batch is held,
 * and get_BatchError asserts and returns an empty one.
 */
#include "veklibhelper/suppl_error_info.h"

#include <algorithm>
#include <new>

#include "platform/base/resources.h"
#include "platform/base/trace.h"
#include "veklibhelper/GenericClientException.h"

using namespace Nimbra500;

namespace Veklibhelper500 {
namespace {

constexpr char kTraceSource[] = "GenericClientException";

constexpr std::uint32_t kFirstFailureCode = 0x80041E00;
constexpr std::uint32_t kFirstFailureText = 48160;

}  // namespace

SupplErrorInfo::ErrInfoBase::~ErrInfoBase() = default;

SWCharString SupplErrorInfo::ErrInfoBatch::FullErrorMessage() const {
  VEK_ASSERT(m_failedItems.GetSize() == m_failureCodes.GetSize());
  const std::uint32_t locale = GenericClientException::GetExceptionLocale();
  SWCharString text;
  // Lists of unequal length are read up to the shorter one. The items only limit the count and are
  // not printed.
  for (std::size_t i = 0; i < std::min(m_failedItems.size(), m_failureCodes.size()); ++i) {
    text << u'\n' << SResString(StringIdFromFailureCode(m_failureCodes[i]), locale).str();
  }
  return text;
}

std::uint32_t SupplErrorInfo::ErrInfoBatch::StringIdFromFailureCode(std::int32_t code) {
  const auto bits = static_cast<std::uint32_t>(code);
  // For example, 0x80041E05 is 5 past the first code and gives text 48165, while a code below the
  // first gives 0.
  return bits >= kFirstFailureCode ? bits - kFirstFailureCode + kFirstFailureText : 0;
}

SupplErrorInfo& SupplErrorInfo::operator=(const SupplErrorInfo& other) {
  // Copying from itself would let Reset destroy the batch that is about to be copied.
  if (this != &other) MemberCopy(other);
  return *this;
}

void SupplErrorInfo::set_BatchError(const ErrInfoBatch& batch) {
  Reset(BatchError);
  try {
    m_errInfo = std::make_unique<ErrInfoBatch>(batch);
  } catch (const std::bad_alloc&) {
    // The error that is being reported matters more than its supplement.
  }
}

SupplErrorInfo::ErrInfoBatch SupplErrorInfo::get_BatchError() const {
  if (!VEK_ASSERT(m_errInfo, ReportedAs("m_discriminant == BatchError"))) return {};
  return *m_errInfo;
}

void SupplErrorInfo::Reset(Discriminant discriminant) {
  m_errInfo.reset();
  m_discriminant = discriminant;
}

void SupplErrorInfo::MemberCopy(const SupplErrorInfo& other) {
  if (other.m_errInfo) {
    set_BatchError(*other.m_errInfo);
  } else {
    Reset(other.m_discriminant);
  }
}

}  // namespace Veklibhelper500
