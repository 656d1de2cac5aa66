// A bag's text against the same record as a RapidJSON document, and how reading scales.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ratios.h"
#include "veklibhelper/wireob.h"

namespace {

using namespace Nimbra500;
using namespace Veklibhelper500;

constexpr int kRecordSize = 40;
constexpr int kFewProperties = 100, kManyProperties = 100'000;
constexpr bench::Clock kClock = bench::Clock::kProcessor;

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

// Reads `text` into a new bag, which should have `count` properties.
std::function<void()> ReadBagText(SAsciiString text, std::size_t count) {
  return [text = std::move(text), count] {
    const auto bag = MakeRef<CWireObject>(text);
    if (bag->GetCount() != count) throw std::runtime_error("properties are missing");
  };
}

std::function<void()> ReadJson(std::string text) {
  return [text = std::move(text)] {
    rapidjson::Document json;
    if (json.Parse(text.c_str()).HasParseError()) throw std::runtime_error("malformed JSON");
  };
}

// A text of `count` integer properties, whose records come in ascending or descending order.
SAsciiString ArrayText(int count, bool ascending) {
  const auto element = MakeRef<LongHolder>(12345);
  SAsciiString text = "3";
  for (int i = 1; i <= count; ++i) {
    const auto name = SWCharString() << (ascending ? i : count + 1 - i);
    element->EncodeAndAppendToString(text, CWireObject::LookupProperty(name));
  }
  return text;
}

// The time to read a property in a large array over that in a small one.
bench::Ratio Growth(bool ascending) {
  const auto reading = [&](int count) {
    return bench::Timed(ReadBagText(ArrayText(count, ascending), count), kClock);
  };
  return bench::Ratio(reading(kManyProperties), reading(kFewProperties),
                      bench::AcrossProcessors(0.05),
                      static_cast<double>(kFewProperties) / kManyProperties);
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

int main() {
  const double bytes = HeapBytesPerProperty();
  const Record record;
  const SAsciiString bagText = record.bag.MakeURLA();
  const std::string jsonText = record.JsonText().GetString();

  bench::Ratio(bench::Timed(ReadBagText(bagText, kRecordSize), kClock),
               bench::Timed(ReadJson(jsonText), kClock), bench::AcrossProcessors())
      .Print("bag-read/rapidjson");
  bench::Ratio(
      bench::Timed([&] { benchmark::DoNotOptimize(record.bag.MakeURLA().size()); }, kClock),
      bench::Timed([&] { benchmark::DoNotOptimize(record.JsonText().GetString()); }, kClock),
      bench::AcrossProcessors())
      .Print("bag-write/rapidjson");
  bench::PrintFigure("bag-bytes/property", bytes);
  std::max(Growth(true), Growth(false), [](const bench::Ratio& a, const bench::Ratio& b) {
    return a.Median() < b.Median();
  }).Print("bag-growth");
}
