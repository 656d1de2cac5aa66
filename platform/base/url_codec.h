#pragma once

#include "platform/base/export.h"
#include "platform/base/string.h"

namespace Nimbra500 {

// Percent-encoding. ASCII letters, digits and "_" stand for themselves and all else is escaped as
// UTF-8, so the result holds no separator of any kind. Every sequence of UTF-16 units comes back
// unchanged, nulls and lone surrogates too.
struct VEK_API CNameValuePairs {
  // `text` must not lie in `out`.
  static void URLStrEncodeAppend(SAsciiString& out, WideText text);
  static void URLStrEncodeAppend(SWCharString& out, WideText text);

  // The third bag encoding escapes just as the earlier ones do.
  static void URLStrEncodeAppend3(auto& out, WideText text) { URLStrEncodeAppend(out, text); }

  static SWCharString URLStrEncode(WideText text);

  // Appends what `times` passes of the encoder would make of `text`, in one pass; none appends it
  // as it is.
  static void URLStrEncodeAppend(SWCharString& out, WideText text, int times);

  // What is not escaped stands for itself, "+" included. Returns false, and leaves `out` alone, for
  // a broken escape or bytes that are not UTF-8.
  static bool tryURLStrDecode(NarrowText text, SWCharString& out);
  static bool tryURLStrDecode(WideText text, SWCharString& out);

  // Never fails: a "%" that starts no escape is kept, and a bad byte becomes U+FFFD.
  static SWCharString URLStrDecode(NarrowText text);
  static SWCharString URLStrDecode(WideText text);

  // What `URLStrDecode` gives, in bytes, when all of it is ASCII; otherwise false, and `out` is
  // left alone.
  static bool tryURLStrDecodeAscii(NarrowText text, SAsciiString& out);

  // The same into `out`, which has room for `text.size()` units; gives the units written.
  static WideText URLStrDecodeInto(NarrowText text, char16_t* out);

  // The same, quicker for short texts, for a caller that lets it read on from `text` up to
  // `readableEnd` and whose `out` has room for `kDecodeAhead` units more.
  static constexpr std::size_t kDecodeAhead = 16;
  static WideText URLStrDecodeAhead(NarrowText text, const char* readableEnd, char16_t* out);
};

}  // namespace Nimbra500
