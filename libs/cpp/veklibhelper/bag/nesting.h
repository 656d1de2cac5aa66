#pragma once

#include <utility>

namespace Veklibhelper500 {

// Most operations recurse into nested bags, so text may nest them only so deep.
inline constexpr int kMaxNesting = 256;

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
