#pragma once

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "veklibhelper/wireob_holder.h"

namespace Veklibhelper500 {

// A bag that no cell holds lies at level 0; the bag in a nested-bag cell lies one level below the
// bag that holds the cell. Most operations recurse into nested bags, so no bag may lie deeper.
inline constexpr int kMaxNesting = 256;

// What a refusal says, after the name of the operation.
inline constexpr char kTooDeepMessage[] = "property bags nested deeper than 256 levels";

// How many braces V2 or V3 text opens at most, one inside the other; nothing if they do not pair
// up.
inline std::optional<int> BraceDepth(std::string_view text) {
  int open = 0, deepest = 0;
  for (const char c : text) {
    if (c == '{') deepest = std::max(deepest, ++open);
    if (c == '}' && --open < 0) return std::nullopt;
  }
  if (open != 0) return std::nullopt;
  return deepest;
}

// What a bag says of a nested-bag cell whose text or bag was refused when it was made.
inline constexpr char kRefusedMessage[] = "property bag refused when its cell was made";

// How many levels the text of a nested bag opens below its bag, if it nests by braces; nothing if
// they do not pair up. V1 text nests by escaping, and its reader takes braces for plain characters:
// it counts its own levels when it reads them, and gives 0 here.
inline std::optional<int> BagTextDepth(std::string_view bagText) {
  if (!bagText.starts_with('2') && !bagText.starts_with('3')) return 0;
  // The readers begin after the version and its separator, as in "3&".
  return BraceDepth(bagText.substr(std::min<std::size_t>(2, bagText.size())));
}

// Tells the readers on this thread the level of the bag that they fill, and the holders that they
// make where these lie.
class NestingScope {
 public:
  explicit NestingScope(int depth) : m_outer(std::exchange(t_depth, depth)) { ++t_readers; }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;
  ~NestingScope() {
    t_depth = m_outer;
    --t_readers;
  }

  static int Depth() { return t_depth; }

  // Whether a reader runs on this thread. The text of the holders that it makes is read as it
  // reads, when it is used; only text from elsewhere is checked where it comes in.
  static bool IsReading() { return t_readers > 0; }

 private:
  static inline constinit thread_local int t_depth = 0;
  static inline constinit thread_local int t_readers = 0;

  int m_outer;
};

// Counts, on this thread, the texts of nested bags that their readers refused. A setter whose
// text is read at once, or a read whose nested levels are, watches it to learn of a refusal that
// would otherwise be lost with the level that was refused.
class ReadRefusals {
 public:
  ReadRefusals() : m_before(t_count) {}
  ReadRefusals(const ReadRefusals&) = delete;
  ReadRefusals& operator=(const ReadRefusals&) = delete;

  static void Count() { ++t_count; }
  bool Any() const { return t_count != m_before; }

 private:
  static inline constinit thread_local unsigned t_count = 0;

  unsigned m_before;
};

// Whether what is put into a bag, or given to a nested-bag cell, fits where it goes. What bags
// share (cells, decoded bags, text) knows only its height: how many levels it opens below itself.
// Only the place that is written knows its level: a bag that one cell holds learns it when that
// cell hands it out for writing, and a cell when the bag that holds it does. A store fits when the
// place's level plus the height stays within `kMaxNesting`, and what goes in does not hold the
// place.
//
// The check changes nothing that another thread reads. Text whose height is not known yet is read
// apart to learn it, and the cell keeps what it learnt, which stays true while it holds that text.
// One check may serve several stores; each walks a bag that several cells share once.
class NestingCheck {
 public:
  // For `cell`, to be stored in `bag`.
  bool Store(const CWireObject& bag, const TypeHolder& cell);
  // The same where `bag` will lie at `level`: a nested bag read to foresee a write, which it will
  // receive only as the bag of its own cell, where it does not know its level yet.
  bool Store(const CWireObject& bag, int level, const TypeHolder& cell);

  // For `bag`, to be the bag of `holder`.
  bool Give(const WireObjectHolder& holder, const CWireObject& bag);

  // For what `source` holds, to be copied into `holder`.
  bool Assign(const WireObjectHolder& holder, const WireObjectHolder& source);

  // Whether `cell` is a nested-bag cell whose constructor refused what it was given.
  static bool IsRefused(const TypeHolder& cell);

  // Tells `cell`, which `bag` alone holds and hands out for writing, where it lies.
  static void Place(const CWireObject& bag, TypeHolder& cell);

  // The level of a bag that is written, or of the bag that holds a cell that is written.
  static int LevelOf(const CWireObject& bag);

 private:
  friend class WireObjectHolder;

  // What `holder` will hold, `content`, whose text if any `owner` holds too.
  bool Content(const WireObjectHolder& holder, const WireObjectHolder& owner,
               const WireObjectHolder::Content& content);

  static int LevelOf(const WireObjectHolder& holder);

  void Begin(const void* place);
  // `room` is how many levels may open below the bag that holds what is checked.
  bool Cell(const TypeHolder& cell, int room);
  bool Holder(const WireObjectHolder& holder, int room);
  bool Bag(const CWireObject& bag, int room);
  static bool Text(const WireObjectHolder& owner, const WireObjectHolder::Content& content,
                   int room);

  const void* m_place = nullptr;  // The place itself, which must not come to lie inside it.
  // The decoded bags that fit with this much room; a bag that several cells share is walked once.
  std::unordered_map<const CWireObject*, int> m_checked;
};

}  // namespace Veklibhelper500
