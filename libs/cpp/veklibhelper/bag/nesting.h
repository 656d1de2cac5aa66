#pragma once

#include <string_view>
#include <utility>

namespace Veklibhelper500 {

// Most operations recurse into nested bags, so text may nest them only so deep.
inline constexpr int kMaxNesting = 256;

// Whether the braces of V2 or V3 text pair up, opening no more bags than may lie around `depth`.
inline bool BracesBalance(std::string_view text, int depth) {
  int open = 0;
  for (const char c : text) {
    if ((c == '{' && depth + ++open > kMaxNesting) || (c == '}' && --open < 0)) return false;
  }
  return open == 0;
}

// Tells the readers on this thread how many bags lie around the text that they read. Counting
// braces would not do: V1 text nests by escaping, and hides the braces inside it.
class NestingScope {
 public:
  explicit NestingScope(int depth) : m_outer(std::exchange(t_depth, depth)) {}
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;
  ~NestingScope() { t_depth = m_outer; }

  static int Depth() { return t_depth; }

 private:
  static inline constinit thread_local int t_depth = 0;

  int m_outer;
};

}  // namespace Veklibhelper500
