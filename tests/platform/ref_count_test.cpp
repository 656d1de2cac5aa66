/*
 * Checks that counted pointers delete an object exactly when the last one lets go, and that an
 * object on the stack is never deleted by a release. Each node adds to a counter owned by the
 * test, which must outlive it.
 */
#include "platform/base/ref_count.h"

#include <gtest/gtest.h>

namespace Nimbra500 {
namespace {

struct Node : CRefCount {
  explicit Node(int& deaths) : deaths(deaths) {}
  ~Node() override {
    EXPECT_TRUE(GetRefCount() > 0 || !TryAddRef()) << "revived while being deleted";
    ++deaths;
  }

  int& deaths;
  CSmartRefCountPtr<Node> next;
};

TEST(RefCount, TheLastOfItsPointersDeletesAnObject) {
  int deaths = 0;
  auto node = MakeRef<Node>(deaths);
  CSmartRefCountPtr<const CRefCount> view = node;
  auto retained = Retain(node.Get());
  EXPECT_EQ(node->GetRefCount(), 3);

  node = nullptr;
  retained = nullptr;
  EXPECT_EQ(deaths, 0);
  view = nullptr;
  EXPECT_EQ(deaths, 1);
}

TEST(RefCount, APointerCanBeAssignedFromInsideItsOwnObject) {
  int deaths = 0;
  auto head = MakeRef<Node>(deaths);
  head->next = MakeRef<Node>(deaths);
  // The source pointer lives inside the node that this assignment deletes, so the new target must
  // be secured before the old one is released.
  head = head->next;
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(head->GetRefCount(), 1);
}

TEST(RefCount, NoReleaseDeletesAStackObject) {
  int deaths = 0;
  CStackRefCount<Node> node(deaths);
  EXPECT_EQ(node.release(), 0);
  EXPECT_EQ(deaths, 0);
}

}  // namespace
}  // namespace Nimbra500
