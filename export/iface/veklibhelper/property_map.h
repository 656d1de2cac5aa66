#pragma once

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "veklibhelper/typeholder.h"

namespace Veklibhelper500 {

// The cells of a bag, in ascending id order.
//
// A tree would cost a node and an allocation per property, and one sorted vector would be quadratic
// for ids that arrive out of order. So the entries lie in sorted runs of bounded length; most bags
// have one run. Adding or erasing an entry invalidates iterators; replacing a cell does not.
class VEK_API PropertyMap {
 public:
  using Cell = Nimbra500::CSmartRefCountPtr<TypeHolder>;

  struct Entry {
    int id;
    Cell cell;
  };

 private:
  using Run = std::vector<Entry>;

 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = const Entry*;
    using reference = const Entry&;

    const_iterator() = default;

    reference operator*() const { return (*m_run)[m_index]; }
    pointer operator->() const { return &**this; }
    bool operator==(const const_iterator&) const = default;

    const_iterator& operator++() {
      if (++m_index == m_run->size()) *this = const_iterator(m_run + 1);
      return *this;
    }
    const_iterator operator++(int) {
      const const_iterator before = *this;
      ++*this;
      return before;
    }

   private:
    friend class PropertyMap;
    explicit const_iterator(const Run* run) : m_run(run) {}

    const Run* m_run = nullptr;
    std::size_t m_index = 0;
  };

  const_iterator begin() const { return const_iterator(m_runs.data()); }
  const_iterator end() const { return const_iterator(m_runs.data() + m_runs.size()); }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }

  // The cell under `id`, or null. The map keeps its reference.
  TypeHolder* Find(int id) const;

  // Adds the entry, or replaces the cell of the entry that has this id.
  void Store(int id, Cell cell) {
    // Texts and copies bring their ids in ascending order.
    if (empty() || m_runs.back().back().id >= id || m_runs.back().size() == kRunLength) {
      return SearchAndStore(id, std::move(cell));
    }
    m_runs.back().push_back({id, std::move(cell)});
    ++m_size;
  }

  bool Erase(int id);
  void Clear();

  // Tells an empty map roughly how many entries are about to come.
  void Expect(std::size_t count);

 private:
  static constexpr std::size_t kRunLength = 128;

  void SearchAndStore(int id, Cell cell);
  std::size_t RunFor(int id) const;
  void StartRun(std::size_t index, Entry entry);
  void SplitRun(std::size_t index);

  std::vector<Run> m_runs;  // None is empty.
  std::size_t m_size = 0;
  std::size_t m_expected = 4;
};

}  // namespace Veklibhelper500
