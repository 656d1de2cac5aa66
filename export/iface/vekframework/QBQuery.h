#pragma once

#include "platform/base/containers.h"
#include "platform/base/export.h"
#include "platform/base/ref_count.h"
#include "platform/base/string.h"

namespace Veklibhelper500 {

// The condition that a property has a value. The value is held as text: a number in decimal, a
// boolean as "1" or "0".
class VEK_API QueryTerm {
 public:
  QueryTerm(int id, Nimbra500::SWCharString value) : m_id(id), m_value(std::move(value)) {}
  QueryTerm(int id, const char16_t* value) : m_id(id), m_value(value) {}
  QueryTerm(int id, int value);
  QueryTerm(int id, bool value) : QueryTerm(id, value ? 1 : 0) {}

  int getID() const { return m_id; }

  // A text that is no number reads as 0 and as false.
  void getValue(Nimbra500::SWCharString& value) const { value = m_value; }
  void getValue(int& value) const;
  void getValue(bool& value) const;

 private:
  int m_id;
  Nimbra500::SWCharString m_value;
};

// Terms that must all hold, at most one per property: a later one replaces the earlier. No lock.
class VEK_API QBQuery : public Nimbra500::CRefCount {
 public:
  using Terms = Nimbra500::ZQMap<int, Nimbra500::SWCharString>;

  QBQuery() = default;
  explicit QBQuery(Terms terms) : m_terms(std::move(terms)) {}

  void addTerm(int id, const Nimbra500::SWCharString& value) { Add({id, value}); }
  void addTerm(int id, const char16_t* value) { Add({id, value}); }
  void addTerm(int id, int value) { Add({id, value}); }
  void addTerm(int id, bool value) { Add({id, value}); }

  void removeTerm(int id) { m_terms.erase(id); }
  void clear() { m_terms.clear(); }

  Terms getTerms() const { return m_terms; }

 private:
  friend class QBSet;

  void Add(const QueryTerm& term) { term.getValue(m_terms[term.getID()]); }

  Terms m_terms;
};

using QBQueryPtr = Nimbra500::CSmartRefCountPtr<QBQuery>;

}  // namespace Veklibhelper500
