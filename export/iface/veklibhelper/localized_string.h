#pragma once

#include <cstdint>

#include "platform/base/export.h"
#include "platform/base/string.h"
#include "veklibhelper/wireob.h"

// A text in several languages is a bag with one string for each locale, named by the locale's code,
// and perhaps SOURCE for the text as first written. Codes ignore case, and "-" equals "_".
namespace Veklibhelper500 {

// The id of the property to show a reader of `locale`: that locale or a close one, else the same
// for `fallbackLocale`, else SOURCE, else 0. With `addSource`, SOURCE may be chosen although the
// bag lacks it.
VEK_API int FindLocaleInBag(const CWireObject& bag, const Nimbra500::SWCharString& locale,
                            const Nimbra500::SWCharString& fallbackLocale = {},
                            bool addSource = false);

// The text of that property. False, with `text` untouched, if there is none or it has no text.
VEK_API bool GetLocalizedString(const CWireObject& bag, const Nimbra500::SWCharString& locale,
                                Nimbra500::SWCharString& text);

// The same for a Windows locale id.
VEK_API bool GetLocalizedString(const CWireObject& bag, std::uint32_t lcid,
                                Nimbra500::SWCharString& text);

}  // namespace Veklibhelper500
