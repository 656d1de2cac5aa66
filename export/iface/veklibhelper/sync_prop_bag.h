#pragma once

#include <cstdint>

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/string.h"
#include "platform/broker/any.h"
#include "platform/broker/sequence.h"
#include "platform/threads/monitor.h"

namespace Veklibhelper500 {

// Anys under names, in which case counts. Any thread may call; values are copied in and out. The
// bag is its own lock, so a caller that holds it can make several calls as one.
class VEK_API CSyncPropBag : public Uvo1001206::JTCMonitor {
 public:
  CSyncPropBag() = default;
  ~CSyncPropBag() override;

  // An absent name gives an any that holds a nil object reference.
  CORBA_Any GetAt(const Nimbra500::SWCharString& name) const;

  // Empty or 0 unless the value has exactly that type.
  Nimbra500::SWCharString GetStringAt(const Nimbra500::SWCharString& name) const;
  std::int16_t GetShortAt(const Nimbra500::SWCharString& name) const;
  std::int32_t GetLongAt(const Nimbra500::SWCharString& name) const;

  // The caller deletes the sequence. Null if it cannot be allocated.
  [[nodiscard]] OBWStrSeq* GetNames() const;

  // These replace a value of any type. A text is stored up to its first null.
  void SetAt(const Nimbra500::SWCharString& name, const CORBA_Any& value);
  void SetStringAt(const Nimbra500::SWCharString& name, const Nimbra500::SWCharString& value);
  void SetShortAt(const Nimbra500::SWCharString& name, std::int16_t value);
  void SetLongAt(const Nimbra500::SWCharString& name, std::int32_t value);

 private:
  Nimbra500::ZQMap<Nimbra500::SWCharString, CORBA_Any> m_entries;  // Guarded by the monitor.
};

}  // namespace Veklibhelper500
