#pragma once

#include <algorithm>
#include <atomic>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace Veklibhelper500 {

class CWireObject;
class TypeHolder;
class WireObjectHolder;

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

// Moves bags and nested-bag cells down to the level of the place where they are put. A bag or a
// cell that lies in several places keeps the deepest, also once it leaves that place, until the one
// bag that still holds it writes to it (`Settle`). So no level lies above where anything holds it,
// and a walk into nested bags, bounded by the limit on every level, is bounded on all of them.
//
// Refuses what would take a bag below `kMaxNesting`, or into itself. What was raised is put back
// unless `Keep` is called, so one refusal among several steps leaves all as they were.
class LevelRaise {
 public:
  LevelRaise() = default;
  LevelRaise(const LevelRaise&) = delete;
  LevelRaise& operator=(const LevelRaise&) = delete;
  ~LevelRaise();

  // For `cell`, to be stored in `bag`.
  bool Store(const CWireObject& bag, const TypeHolder& cell);

  // For `bag`, to be the bag of `holder`.
  bool Give(const WireObjectHolder& holder, const CWireObject& bag);

  void Keep() { m_raised.clear(); }

  // Brings `cell`, which only `bag` holds, and what only it holds below, up to where `bag` lies:
  // the bags that shared it may have placed it deeper, and be gone.
  static void Settle(const CWireObject& bag, const TypeHolder& cell);

  // Whether `cell` is a nested-bag cell whose constructor refused what it was given.
  static bool IsRefused(const TypeHolder& cell);

  // The level of a bag or a cell.
  static int LevelOf(const CWireObject& bag);
  static int LevelOf(const WireObjectHolder& holder);

 private:
  bool Cell(const TypeHolder& cell, int level);
  bool Holder(const WireObjectHolder& holder, int level);
  bool Bag(const CWireObject& bag, int level);
  void Raise(std::atomic<int>& level, int to);
  static void SettleCell(const TypeHolder& cell, int level);

  const void* m_forbidden = nullptr;  // The place itself, which must not come to lie inside it.
  std::vector<std::pair<std::atomic<int>*, int>> m_raised;
};

}  // namespace Veklibhelper500
