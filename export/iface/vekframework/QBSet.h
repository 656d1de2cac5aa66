#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"
#include "vekframework/QBQuery.h"
#include "vekframework/server_bags.h"

namespace Veklibhelper500 {

// Orders the keys of an index: negative, 0 for the same key, or positive.
using Comparator = int (*)(const Nimbra500::SWCharString&, const Nimbra500::SWCharString&);

// Both ignore case.
VEK_API int defaultComparator(const Nimbra500::SWCharString& left,
                              const Nimbra500::SWCharString& right);
VEK_API int CaseInsensComparator(const Nimbra500::SWCharString& left,
                                 const Nimbra500::SWCharString& right);

class BagTable;

// A set of bags that answers queries, with an index on any properties that its owner chooses.
//
// A bag meets a term if the property, or one element of it if it is a list, reads as the term's
// text. An index decides that by its comparator and by the value that the bag had when it was
// added; without one, case is ignored and the present value counts. Only texts, longs, booleans and
// lists of them can be read: any other property is asserted and meets nothing.
//
// It has no lock. Any number of threads may call the const operations while neither the set nor its
// bags change. Lack of memory throws VEKFrameworkException.
class VEK_API QBSet : public Nimbra500::CRefCount {
 public:
  QBSet();

  // An id without a comparator gets `defaultComparator`.
  explicit QBSet(const Nimbra500::ZQArray<int>& ids,
                 const Nimbra500::ZQArray<Comparator>& comparators = {});

  // A copy shares the bags, and nothing else.
  QBSet(const QBSet& other);
  QBSet& operator=(const QBSet& other);
  ~QBSet() override;

  // Does nothing if the id has an index. The new one never finds the bags that are in the set now.
  void addIndex(int id, Comparator comparator);

  // Has a query that finds a bag through an index start to fetch that property of it, for a caller
  // that reads it next. It counts for the bags that are added afterwards, and changes no answer.
  void PrefetchProperty(int id);

  // False for null, and for a bag that the set `contains`.
  bool add(const BagPtr& bag);
  void addAll(const BagSet& bags);

  // Removes the bag itself, or else a member of equal content.
  void remove(const BagPtr& bag);
  void removeAll(const BagSet& bags);

  // Whether the bag, or one of equal content, is a member.
  bool contains(const BagPtr& bag) const;
  bool containsAll(const BagSet& bags) const;

  // The oldest bag with that value, or null.
  BagPtr get(int id, const Nimbra500::SWCharString& value) const;

  // Replaces `result` by the bags that meet every term; false if there are none.
  bool query(const QBQueryPtr& query, BagSet& result) const;

  // Replaces `result` by all members.
  void bags(BagSet& result) const;

  std::uint64_t size() const;

 private:
  std::unique_ptr<BagTable> m_table;
};

using QBSetPtr = Nimbra500::CSmartRefCountPtr<QBSet>;

}  // namespace Veklibhelper500
