#pragma once

#include <cstddef>

#include "platform/base/string.h"
#include "platform/base/trace.h"

// The sizes of a key's fields, terminator included.
inline constexpr std::size_t MAX_NCKEY_ID_LENGTH = 1024;
inline constexpr std::size_t MAX_NCKEY_KIND_LENGTH = 256;

// Names a context or an entry of the name service. Both texts are always terminated.
struct ID_Kind_Struct {
  ID_Kind_Struct() = default;

  // A text that is too long for its field is cut, with an assertion.
  ID_Kind_Struct(Nimbra500::WideText idText, Nimbra500::WideText kindText) {
    static constexpr char kTraceSource[] = "nskey";
    const std::size_t idlen = idText.size();
    const std::size_t kindlen = kindText.size();
    VEK_ASSERT(idlen < MAX_NCKEY_ID_LENGTH && kindlen < MAX_NCKEY_KIND_LENGTH);
    idText.copy(id, MAX_NCKEY_ID_LENGTH - 1);
    kindText.copy(kind, MAX_NCKEY_KIND_LENGTH - 1);
  }

  char16_t id[MAX_NCKEY_ID_LENGTH] = {};
  char16_t kind[MAX_NCKEY_KIND_LENGTH] = {};
};

static_assert(sizeof(ID_Kind_Struct) == 2560);
