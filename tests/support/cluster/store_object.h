#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace test_support {

using StoreValue = std::variant<std::string, std::int32_t, bool, std::vector<std::string>,
                                std::vector<std::int32_t>>;

// An object of the central servers' store: its properties by name, ZQ_ID and ZQ_NAME among them.
using StoreObject = std::map<std::string, StoreValue>;

// In a server's object: the IOR port from which its reference and its being alive are learnt.
inline constexpr char kIorPortProperty[] = "IOR_PORT";

// The store is one file, as a cluster has one database. A reader sees all of a write or none.
void WriteStore(const std::string& path, const std::vector<StoreObject>& objects);
std::vector<StoreObject> ReadStore(const std::string& path);

}  // namespace test_support
