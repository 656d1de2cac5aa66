// How the cost of finding and of caching one server grows with the number of servers of its kind.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>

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

// Asks for every server in turn, in an order that has nothing to do with the cache's.
void LookUp(benchmark::State& state) {
  AbstractServerHandler handler;
  DirectoryPtr directory = MakeRef<PreparedDirectory>(state.range());
  handler.buildClusterInfo(SpecOf({}), {}, directory);

  // The names are made in the order of their use, so that fetching one is no part of the figure.
  std::vector<std::int64_t> numbers(state.range());
  std::iota(numbers.begin(), numbers.end(), 0);
  std::ranges::shuffle(numbers, std::minstd_rand());
  std::vector<SWCharString> names;
  for (const std::int64_t number : numbers) names.push_back(NameOf(number));

  std::size_t next = 0;
  for (auto _ : state) {
    BagSet found;
    handler.queryServer(SpecOf(names[next++ % names.size()]), true, found);
    if (found.size() != 1) return state.SkipWithError("the server was not found");
  }
}
BENCHMARK(LookUp)->Arg(10)->Arg(10000);

void Build(benchmark::State& state) {
  CSmartRefCountPtr<AbstractServerHandler> handler;
  for (auto _ : state) {
    state.PauseTiming();
    handler = MakeRef<AbstractServerHandler>();
    DirectoryPtr directory = MakeRef<PreparedDirectory>(state.range());
    state.ResumeTiming();

    handler->buildClusterInfo(SpecOf({}), {}, directory);
    if (std::cmp_not_equal(handler->getServers()->size(), state.range())) {
      return state.SkipWithError("not every server was cached");
    }
  }
}
BENCHMARK(Build)->Arg(100)->Arg(10000);

}  // namespace

int main(int argc, char** argv) {
  const auto measured = bench::Measurements::Take(argc, argv);
  bench::PrintRatio("lookup-growth",
                    measured.Seconds("LookUp/10000") / measured.Seconds("LookUp/10"));
  bench::PrintRatio("cache-build-growth", (measured.Seconds("Build/10000") / 10000) /
                                              (measured.Seconds("Build/100") / 100));
}
