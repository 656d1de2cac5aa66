// A bag's text against the same record as a RapidJSON document, and how reading scales.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ratios.h"
#include "veklibhelper/wireob.h"

namespace {

using namespace Nimbra500;
using namespace Veklibhelper500;

constexpr int kRecordSize = 40;
constexpr int kFewProperties = 100, kManyProperties = 100'000;

// Forty fixed properties: 20 integers, 14 texts of about 20 characters, 4 booleans and 2 doubles.
struct Record {
  Record() {
    json.SetObject();
    for (int id = 1; id <= kRecordSize; ++id) {
      if (id % 2 == 0) {
        const int number = id * id * id * 7;
        bag.SetPropLong(id, number);
        AddMember(id, rapidjson::Value(number));
      } else if (id < 28) {
        const std::string text = "Quarterly report " + std::to_string(id * 37);
        bag.SetPropString(id, ToSWCharString(text));
        AddMember(id, rapidjson::Value(text.c_str(), json.GetAllocator()));
      } else if (id < 36) {
        bag.SetPropBoolean(id, id % 4 == 1);
        AddMember(id, rapidjson::Value(id % 4 == 1));
      } else {
        const double real = 45351 + id / 97.0;
        bag.SetPropDouble(id, real);
        AddMember(id, rapidjson::Value(real));
      }
    }
  }

  void AddMember(int id, rapidjson::Value value) {
    SWCharStringCI name;
    CWireObject::LookupProperty(id, name);
    rapidjson::Value key(ToSAnsiString(name).c_str(), json.GetAllocator());
    json.AddMember(key, value, json.GetAllocator());
  }

  rapidjson::StringBuffer JsonText() const {
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    json.Accept(writer);
    return text;
  }

  CWireObject bag;
  rapidjson::Document json;
};

void ReadBagText(benchmark::State& state, const SAsciiString& text, std::size_t count) {
  for (auto _ : state) {
    const auto bag = MakeRef<CWireObject>(text);
    if (bag->GetCount() != count) state.SkipWithError("properties are missing");
  }
}

void BagRead(benchmark::State& state) { ReadBagText(state, Record().bag.MakeURLA(), kRecordSize); }
BENCHMARK(BagRead);

void JsonRead(benchmark::State& state) {
  const std::string text = Record().JsonText().GetString();
  for (auto _ : state) {
    rapidjson::Document json;
    if (json.Parse(text.c_str()).HasParseError()) state.SkipWithError("malformed JSON");
  }
}
BENCHMARK(JsonRead);

void BagWrite(benchmark::State& state) {
  const Record record;
  for (auto _ : state) benchmark::DoNotOptimize(record.bag.MakeURLA().size());
}
BENCHMARK(BagWrite);

void JsonWrite(benchmark::State& state) {
  const Record record;
  for (auto _ : state) benchmark::DoNotOptimize(record.JsonText().GetString());
}
BENCHMARK(JsonWrite);

// An array of integers whose records come in ascending or descending order.
template <bool kAscending>
void ReadArray(benchmark::State& state) {
  const int count = state.range();
  const auto element = MakeRef<LongHolder>(12345);
  SAsciiString text = "3";
  for (int i = 1; i <= count; ++i) {
    const auto name = SWCharString() << (kAscending ? i : count + 1 - i);
    element->EncodeAndAppendToString(text, CWireObject::LookupProperty(name));
  }
  ReadBagText(state, text, count);
}
BENCHMARK(ReadArray<true>)->Name("Ascending")->Arg(kFewProperties)->Arg(kManyProperties);
BENCHMARK(ReadArray<false>)->Name("Descending")->Arg(kFewProperties)->Arg(kManyProperties);

double Growth(const bench::Measurements& measurements, const std::string& order) {
  const auto perProperty = [&](int count) {
    return measurements.Seconds(order + "/" + std::to_string(count)) / count;
  };
  return perProperty(kManyProperties) / perProperty(kFewProperties);
}

// What the allocator has handed out, its own overhead included.
double HeapBytesPerProperty() {
  const SAsciiString text = Record().bag.MakeURLA();
  std::vector<CSmartRefCountPtr<CWireObject>> bags(1000);
  const std::size_t before = mallinfo2().uordblks;
  for (auto& bag : bags) bag = MakeRef<CWireObject>(text);
  return static_cast<double>(mallinfo2().uordblks - before) / bags.size() / kRecordSize;
}

}  // namespace

int main(int argc, char** argv) {
  const double bytes = HeapBytesPerProperty();
  const auto taken = bench::Measurements::Take(argc, argv, bench::Measurements::Clock::kProcessor);
  bench::PrintRatio("bag-read/rapidjson", taken.Seconds("BagRead") / taken.Seconds("JsonRead"));
  bench::PrintRatio("bag-write/rapidjson", taken.Seconds("BagWrite") / taken.Seconds("JsonWrite"));
  bench::PrintRatio("bag-bytes/property", bytes);
  bench::PrintRatio("bag-growth",
                    std::max(Growth(taken, "Ascending"), Growth(taken, "Descending")));
}
