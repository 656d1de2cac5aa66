// A bag's text against the same record as a RapidJSON document, and how reading scales.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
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

// A chain of V1 bags, each the property 5 of the one above, around `innermost`.
CSmartRefCountPtr<CWireObject> MakeV1Chain(int levels,
                                           const std::function<void(CWireObject&)>& innermost) {
  CWireObject tree;
  CWireObject* bag = &tree;
  for (int level = 0; level < levels; ++level) bag = &bag->SetPropBag(5);
  innermost(*bag);
  return MakeRef<CWireObject>(tree, TypeHolder::eUrlVersion1);
}

// Reads `text`, and every level of the chain that it holds, down to the bag at `levels`.
const CWireObject& Innermost(const CWireObject& top, int levels) {
  const CWireObject* bag = &top;
  for (int level = 0; level < levels; ++level) bag = &bag->GetPropBag(5);
  return *bag;
}

std::size_t StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stoul(line.substr(std::strlen(field)));
  }
  throw std::runtime_error("no " + std::string(field) + " in /proc/self/status");
}

// The growth of the peak of resident memory while `work` runs, in bytes. Memory that was freed
// before goes back to the system first, so that reusing it does not hide the growth.
std::size_t PeakGrowth(const std::function<void()>& work) {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::size_t before = StatusKilobytes("VmHWM:");
  work();
  return (StatusKilobytes("VmHWM:") - before) * 1024;
}

constexpr int kChainLevels = 200;
constexpr std::size_t kInnermostCharacters = 1 << 20;

// The peak memory of reading the V1 chain around a string of a mebibyte, and then that string, over
// the size of its text. Measured in a fresh process, whose heap holds nothing else.
double NestedReadMemory(TypeHolder::UrlVersion readAs) {
  int results[2];
  if (pipe(results) != 0) throw std::runtime_error("no pipe");
  const pid_t child = fork();
  if (child == 0) {
    SAsciiString text;
    {
      SWCharString innermost;
      for (std::size_t i = 0; i < kInnermostCharacters; ++i) innermost << char16_t(u'a' + i % 26);
      text = MakeV1Chain(kChainLevels, [&](CWireObject& bag) {
               bag.SetPropString(3, innermost);
             })->MakeURLA();
    }
    SWCharString found;
    const std::size_t growth = PeakGrowth([&] {
      const CWireObject bag(text, readAs);
      Innermost(bag, kChainLevels).GetPropString(3, found);
    });
    const double ratio = found.size() == kInnermostCharacters
                             ? static_cast<double>(growth) / static_cast<double>(text.size())
                             : -1;
    const bool isWritten = write(results[1], &ratio, sizeof ratio) == sizeof ratio;
    _exit(isWritten ? 0 : 1);
  }
  close(results[1]);
  double ratio = -1;
  const bool isRead = read(results[0], &ratio, sizeof ratio) == sizeof ratio;
  close(results[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!isRead || ratio < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the chain could not be read");
  }
  return ratio;
}

// Writing a V1 chain and reading it back, down to its innermost level.
std::function<void()> WriteAndReadV1Chain(int levels) {
  return [levels, chain = MakeV1Chain(levels, [](CWireObject& bag) { bag.SetPropLong(2, 7); })] {
    const CWireObject bag(chain->MakeURLA(), TypeHolder::eUrlVersion1);
    std::int32_t value = 0;
    Innermost(bag, levels).GetPropLong(2, value);
    if (value != 7) throw std::runtime_error("the innermost property is missing");
  };
}

// The time to write and read a V1 chain of 256 levels over that of 128, for each byte of its text.
bench::Ratio NestedV1Growth() {
  constexpr int kDeep = 256, kShallow = 128;
  const auto size = [](int levels) {
    return static_cast<double>(
        MakeV1Chain(levels, [](CWireObject& bag) { bag.SetPropLong(2, 7); })->MakeURLA().size());
  };
  return bench::Ratio(bench::Timed(WriteAndReadV1Chain(kDeep), kClock),
                      bench::Timed(WriteAndReadV1Chain(kShallow), kClock),
                      bench::AcrossProcessors(0.05), size(kShallow) / size(kDeep));
}

// A nested bag's text of `levels` levels, each with the forty properties of `record`, and the way
// in that reads it all where it will lie, over reading it and then every level of it.
bench::Ratio NestedDoor(const Record& record, int levels) {
  CWireObject tree(record.bag);
  CWireObject* bag = &tree;
  for (int level = 1; level < levels; ++level) bag = &(bag->SetPropBag(50) = record.bag);
  const SAsciiString text = tree.MakeURLA();
  return bench::Ratio(bench::Timed(
                          [&] {
                            CWireObject holder;
                            if (!holder.SetPropURLString(5, text))
                              throw std::runtime_error("refused");
                          },
                          kClock),
                      bench::Timed(
                          [&] {
                            const CWireObject read(text);
                            const CWireObject* bag = &read;
                            for (int level = 1; level < levels; ++level) bag = &bag->GetPropBag(50);
                          },
                          kClock),
                      bench::AcrossProcessors());
}

}  // namespace

int main() {
  // Before anything else, while this process has only the one thread.
  const double readMemoryV1 = NestedReadMemory(TypeHolder::eUrlVersion1);
  const double readMemoryV3 = NestedReadMemory(TypeHolder::eUrlVersion3);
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

  std::cerr << "nested-read-memory/text into a V1 bag " << readMemoryV1 << ", into a V3 bag "
            << readMemoryV3 << "\n";
  bench::PrintFigure("nested-read-memory/text", std::max(readMemoryV1, readMemoryV3));
  NestedV1Growth().Print("nested-v1-growth");
  NestedDoor(record, 3).Print("nested-door/read");
}
