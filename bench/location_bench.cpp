// How the cost of finding and of caching one server grows with the number of servers of its kind.

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>

#include "ratios.h"
#include "vekframework/AbstractServerHandler.h"
#include "veklibhelper/property_ids.h"

using namespace Nimbra500;
using namespace Veklibhelper500;
using namespace Veklibhelper500::PropId;

namespace {

constexpr char16_t kKind[] = u"pageserver";

SWCharString NameOf(std::int64_t number) {
  return SWCharString(u"node") << 10000 + number << u".pageserver";
}

ServerSpecPtr SpecOf(const SWCharString& name) {
  return MakeRef<ServerSpec>(name, kKind, u"central.example.com", u"@production");
}

// Gives away an answer that was made beforehand, so that only the handler's work is timed.
class PreparedDirectory : public IDirectory {
 public:
  explicit PreparedDirectory(std::int64_t servers) {
    for (std::int64_t number = 0; number < servers; ++number) {
      const BagPtr& row = m_rows.emplace_back(MakeRef<CPropWireObject>());
      row->SetProperty(ZQ_ID, static_cast<std::int32_t>(1000 + number));
      row->SetProperty(ZQ_NAME, NameOf(number));
      row->SetProperty(ZQ_SERVER_NAME, NameOf(number));
      row->SetProperty(ZQ_SERVER_KIND, kKind);
      row->SetProperty(ZQ_SERVER_IOR, SWCharString(u"IOR:") << std::u16string(300, u'0') << number);
      row->SetProperty(ZQ_SERVER_IS_ALIVE, 1);
      row->SetProperty(ZQ_DISABLED, false);
      row->SetProperty(ZQ_GROUP_ID, 0);
    }
  }

  void find(const ServerSpecPtr&, const SWCharString&, const SWCharString&, int,
            BagArray& out) override {
    out = std::move(m_rows);
  }

 private:
  BagArray m_rows;
};

// Asks for every one of `servers` servers in turn, in an order that has nothing to do with the
// cache's.
class LookUp {
 public:
  explicit LookUp(std::int64_t servers) {
    DirectoryPtr directory = MakeRef<PreparedDirectory>(servers);
    m_handler->buildClusterInfo(SpecOf({}), {}, directory);
    // The names are made in the order of their use, so that fetching one is no part of the figure.
    std::vector<std::int64_t> numbers(servers);
    std::iota(numbers.begin(), numbers.end(), 0);
    std::ranges::shuffle(numbers, std::minstd_rand());
    for (const std::int64_t number : numbers) m_names.push_back(NameOf(number));
  }

  void operator()() {
    BagSet found;
    m_handler->queryServer(SpecOf(m_names[m_next++ % m_names.size()]), true, found);
    if (found.size() != 1) throw std::runtime_error("the server was not found");
  }

 private:
  CSmartRefCountPtr<AbstractServerHandler> m_handler = MakeRef<AbstractServerHandler>();
  std::vector<SWCharString> m_names;
  std::size_t m_next = 0;
};

// Caches `servers` servers in a new handler, timing only what the handler does.
bench::Turn Build(std::int64_t servers) {
  auto handler = std::make_shared<CSmartRefCountPtr<AbstractServerHandler>>();
  auto directory = std::make_shared<DirectoryPtr>();
  return bench::Timed(
      [=] {
        *handler = MakeRef<AbstractServerHandler>();
        *directory = MakeRef<PreparedDirectory>(servers);
      },
      [=] {
        (*handler)->buildClusterInfo(SpecOf({}), {}, *directory);
        if (std::cmp_not_equal((*handler)->getServers()->size(), servers)) {
          throw std::runtime_error("not every server was cached");
        }
      });
}

}  // namespace

int main() {
  const auto lookingUp = [](std::int64_t servers) {
    return bench::Timed([lookUp = std::make_shared<LookUp>(servers)] { (*lookUp)(); });
  };
  bench::Ratio(lookingUp(10000), lookingUp(10), bench::AcrossProcessors()).Print("lookup-growth");
  bench::Ratio(Build(10000), Build(100), bench::AcrossProcessors(0.05), 100.0 / 10000)
      .Print("cache-build-growth");
}
