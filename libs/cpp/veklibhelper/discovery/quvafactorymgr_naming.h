#pragma once

#include <cstdint>
#include <span>

#include "cosnaming/nsclient.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// Sets the manager's function pointers, unless that has been done. A failure asserts, and the next
// call tries again.
bool LoadMonitorNameClient();

// One search of the name service, which owns what it has found. The client must be loaded.
class NameSearch {
 public:
  NameSearch(void* handle, const ID_Kind_Struct& context, const ID_Kind_Struct& pattern);
  NameSearch(const NameSearch&) = delete;
  NameSearch& operator=(const NameSearch&) = delete;
  ~NameSearch();

  bool Succeeded() const { return m_succeeded; }

  // Why it failed, as long as the handle has not been used since.
  Nimbra500::SWCharString Error() const;

  std::span<const Naming_Context_Info> Items() const {
    return {m_items, m_succeeded ? m_count : 0};
  }

 private:
  void* const m_handle;
  Naming_Context_Info* m_items = nullptr;
  std::uint32_t m_count = 0;
  bool m_succeeded = false;
};

}  // namespace Veklibhelper500
