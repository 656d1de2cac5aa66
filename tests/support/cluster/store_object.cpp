#include "support/cluster/store_object.h"

#include <filesystem>
#include <fstream>

#include "support/cluster/lines.h"

namespace test_support {
namespace {

// An object is a line with three words for each property: its name, its type and its value.

std::string Encode(const std::string& text) { return text; }
std::string Encode(std::int32_t number) { return std::to_string(number); }

template <class T>
std::string Encode(const std::vector<T>& list) {
  Words words;
  for (const T& element : list) words.push_back(Encode(element));
  return JoinWords(words);
}

void Decode(const std::string& word, std::string& text) { text = word; }
void Decode(const std::string& word, std::int32_t& number) { number = std::stoi(word); }
void Decode(const std::string& word, bool& flag) { flag = word == "1"; }

template <class T>
void Decode(const std::string& word, std::vector<T>& list) {
  for (const std::string& element : SplitWords(word)) Decode(element, list.emplace_back());
}

template <std::size_t Index = 0>
StoreValue EmptyValue(std::size_t type) {
  if constexpr (Index + 1 < std::variant_size_v<StoreValue>) {
    if (type != Index) return EmptyValue<Index + 1>(type);
  }
  return StoreValue(std::in_place_index<Index>);
}

}  // namespace

void WriteStore(const std::string& path, const std::vector<StoreObject>& objects) {
  const std::string draft = path + ".new";
  std::ofstream file;
  file.exceptions(std::ios::failbit | std::ios::badbit);
  file.open(draft);
  for (const StoreObject& object : objects) {
    for (const auto& [name, value] : object) {
      file << JoinWords({name, std::to_string(value.index()),
                         std::visit([](const auto& held) { return Encode(held); }, value)});
    }
    file << '\n';
  }
  file.close();
  std::filesystem::rename(draft, path);
}

std::vector<StoreObject> ReadStore(const std::string& path) {
  std::vector<StoreObject> objects;
  for (const Words& words : ReadLines(path)) {
    StoreObject& object = objects.emplace_back();
    for (std::size_t i = 0; i + 2 < words.size(); i += 3) {
      StoreValue& value = object[words[i]] = EmptyValue(std::stoul(words[i + 1]));
      std::visit([&](auto& held) { Decode(words[i + 2], held); }, value);
    }
  }
  return objects;
}

}  // namespace test_support
