#pragma once

#include "platform/base/string.h"

// V1 text nests a bag as its escaped text, and each level around it escapes that once more, so
// that a "&" that lies n levels down reads "%" followed by n - 1 times "25" and then "26". The
// cell of a nested bag keeps its V1 text in short: each run of two or more "25" behind a "%" is
// written as "%!<count>!". A chain then holds each level's text in a size that grows with the
// levels below it, not with their square, and reading every level costs what the text does.
namespace Veklibhelper500 {

// `escaped`, the value of a nested bag's record in V1 text (itself in short when `isShort`), with
// its escapes decoded, in short. False if the short form cannot stand for it, or it is not ASCII:
// then `out` is left alone.
bool UnescapeNestedV1Text(Nimbra500::NarrowText escaped, bool isShort,
                          Nimbra500::SAsciiString& out);

// The V1 text that `text` stands for in short.
Nimbra500::SAsciiString ExpandNestedV1Text(Nimbra500::NarrowText text);

// Whether `text` in short differs from what it stands for.
inline bool HasShortRuns(Nimbra500::NarrowText text) { return text.find("%!") != text.npos; }

}  // namespace Veklibhelper500
