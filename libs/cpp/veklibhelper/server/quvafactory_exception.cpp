#include "veklibhelper/quvafactory_exception.h"

#include "platform/base/resources.h"

namespace Veklibhelper500 {
namespace {

using namespace Nimbra500;

constexpr std::uint32_t kCannotStartText = 34201;

std::uint32_t TextOfCode(std::uint16_t code) {
  switch (code) {
    case QUVASimpleFactoryException::ERR_Socket:
      return 46302;
    case QUVASimpleFactoryException::ERR_NamingService:
      return 46303;
    case QUVASimpleFactoryException::ERR_FailBound:
      return 46327;
    case QUVASimpleFactoryException::ERR_Parameters:
      return 46305;
    default:
      return 46306;
  }
}

}  // namespace

QUVASimpleFactoryException::QUVASimpleFactoryException(std::uint16_t code, const SWCharString& name,
                                                       const SWCharString& detail)
    : m_code(code), m_name(name), m_detail(detail) {}

SWCharString QUVASimpleFactoryException::toString() const {
  return ResourceText(kCannotStartText, m_name, ResourceText(TextOfCode(m_code)));
}

SWCharString QUVASimpleFactoryException::summary() const { return toString() + m_detail; }

}  // namespace Veklibhelper500
