/*
 * Answers queries over a store file in pages of wire records. A query reads the file afresh,
 * brings the servers' references up to date, filters the objects and returns the first page. What
 * is left goes to an iterator, which the client then calls for page after page until it is told
 * that there is no more.
 */
#include "idl/VEKi_skel.h"
#include "support/cluster/server/query.h"
#include "support/cluster/server/servants.h"
#include "veklibhelper/property_ids.h"
#include "veklibhelper/server/fetch_ior.h"
#include "veklibhelper/wireob.h"

using namespace Nimbra500;
using namespace Veklibhelper500;

namespace test_support {
namespace {

void Put(CWireObject& bag, PropKey key, const std::string& text) {
  bag.SetPropString(key, ToSWCharString(text));
}
void Put(CWireObject& bag, PropKey key, std::int32_t number) { bag.SetPropLong(key, number); }
void Put(CWireObject& bag, PropKey key, bool flag) { bag.SetPropBoolean(key, flag); }

// Writes a list as a nested bag with keys counted from 1 and a total: "a" and "b" become 1=a, 2=b
// and a total of 2. An empty list still gets its total of 0.
template <class T>
void Put(CWireObject& bag, PropKey key, const std::vector<T>& elements) {
  CWireObject& list = bag.SetPropBag(key);
  std::int32_t count = 0;
  for (const T& element : elements) Put(list, SWCharString() << ++count, element);
  Put(list, PropId::ZQ_TOTAL, count);
}

// Takes its object by value because extract removes the id and the name, which travel in fields of
// their own and so stay out of the bag. Both must be present, with the id a number and the name a
// text.
VEK_VEKi_info_wire_ob3 RecordOf(StoreObject object) {
  VEK_VEKi_info_wire_ob3 record;
  record.uid = std::get<std::int32_t>(object.extract("ZQ_ID").mapped());
  record.name = ToSWCharString(std::get<std::string>(object.extract("ZQ_NAME").mapped())).c_str();

  CWireObject bag;
  for (const auto& [name, value] : object) {
    const PropKey key = ToSWCharString(name);
    std::visit([&](const auto& held) { Put(bag, key, held); }, value);
  }
  record.propBag = bag.MakeURLA().c_str();
  record.scheduleInfo = record.processingInfo = "";
  return record;
}

// Fetches the reference from the server's port at the time of the query, so a server that has
// stopped shows up with 0 for alive. It runs before the filter, so conditions can test these two
// properties as well.
void AskIorPort(StoreObject& server) {
  const FetchedIor fetched =
      FetchIor(u"127.0.0.1", std::get<std::int32_t>(server.at(kIorPortProperty)),
               ToSWCharString(std::get<std::string>(server.at("ZQ_SERVER_KIND"))));
  server["ZQ_SERVER_IOR"] = std::string(fetched.ior.view());
  server["ZQ_SERVER_IS_ALIVE"] = fetched.HasIor() ? 1 : 0;
}

// A query's answer, and how much of it has been given. Its one client calls it in turn.
class Iterator : public VEK_VEKi_InfoObjectWireIteratorEx3_skel {
 public:
  Iterator(Script& script, std::vector<StoreObject> answer, std::size_t pageSize)
      : m_script(script), m_answer(std::move(answer)), m_pageSize(pageSize) {}

  // The batch size that the client asks for is ignored in favour of the store's own. The flag is
  // read after the page is taken: with five objects and pages of two, where the query itself gave
  // the first two, the batches are 2 with more to come and then 1 with none.
  CORBA_Long getNextBatchEx3(CORBA_Long, VEK_VEKi_InfoWireObjects3*& page,
                             CORBA_Boolean& more) override {
    m_script.Enter("getNextBatchEx3");
    page = NextPage();
    more = moreData();
    return static_cast<CORBA_Long>(page->length());
  }

  CORBA_Boolean moreData() override { return m_given < m_answer.size(); }

  void free() override {
    m_script.Enter("Iterator.free");
    Dismiss(this);
  }

  VEK_VEKi_InfoWireObjects3* NextPage() {
    VEK_VEKi_InfoWireObjects3_var page = new VEK_VEKi_InfoWireObjects3;
    while (page->length() < m_pageSize && moreData()) page->append(RecordOf(m_answer[m_given++]));
    return page._retn();
  }

 private:
  Script& m_script;
  const std::vector<StoreObject> m_answer;
  const std::size_t m_pageSize;
  std::atomic<std::size_t> m_given = 0;
};

class InfoStore : public VEK_VEKi_InfoStoreEx4_skel {
 public:
  InfoStore(Script& script, std::string path, std::size_t pageSize)
      : m_script(script), m_path(std::move(path)), m_pageSize(pageSize) {}

  CORBA_Long queryEx3(CORBA_Long, CORBA_Long, const CORBA_WChar* query,
                      VEK_VEKi_InfoWireObjects3*& page,
                      VEK_VEKi_InfoObjectWireIteratorEx3*& rest) override {
    m_script.Enter("queryEx3", {ToUtf8(query)});
    std::vector<StoreObject> answer = Answer(ToUtf8(query));
    // Counts the whole answer, not the page, and must do so before the answer is moved into the
    // iterator.
    const auto count = static_cast<CORBA_Long>(answer.size());

    OBObjVar<Iterator> iterator = new Iterator(m_script, std::move(answer), m_pageSize);
    page = iterator->NextPage();
    // An iterator with nothing left is never made known to the client, and rest is not set.
    // Otherwise it is put to work before its reference is handed over.
    if (iterator->moreData()) {
      Employ(OBShare(iterator.in()));
      rest = iterator._retn();
    }
    return count;
  }

  void free() override {
    m_script.Enter("InfoStore.free");
    Dismiss(this);
  }

 private:
  std::vector<StoreObject> Answer(const std::string& query) const {
    std::vector<StoreObject> objects = ReadStore(m_path);
    for (StoreObject& object : objects) {
      if (object.contains(kIorPortProperty)) AskIorPort(object);
    }
    try {
      return RunQuery(query, std::move(objects));
    } catch (const std::logic_error& error) {
      ThrowAbuse(kBadQuery, error.what());
    }
  }

  Script& m_script;
  const std::string m_path;
  const std::size_t m_pageSize;
};

}  // namespace

CORBA_Object_var NewInfoStore(Script& script, std::string storePath, std::size_t pageSize) {
  return Employ(new InfoStore(script, std::move(storePath), pageSize));
}

}  // namespace test_support
