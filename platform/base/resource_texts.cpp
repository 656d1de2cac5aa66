#include "platform/base/internal/resource_texts.h"

#include <algorithm>
#include <functional>

namespace Nimbra500 {
namespace {

struct Row {
  std::uint32_t id;
  const char* text;
};

// In order of id, worded for an operator. "%1", "%2" and so on stand for the arguments.
constexpr Row kTexts[] = {
    {33000, "%1"},
    {34200, "%1"},
    {34700, "A call to a server failed: %1"},
    {35730, "%1"},
};

static_assert(std::ranges::adjacent_find(kTexts, std::greater_equal(), &Row::id) ==
                  std::end(kTexts),
              "each id once, in rising order");

}  // namespace

const char* FindBuiltInText(std::uint32_t id) {
  const Row* const row = std::ranges::lower_bound(kTexts, id, {}, &Row::id);
  return row != std::end(kTexts) && row->id == id ? row->text : nullptr;
}

}  // namespace Nimbra500
