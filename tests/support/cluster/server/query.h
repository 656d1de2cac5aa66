#pragma once

#include <string>
#include <vector>

#include "support/cluster/store_object.h"

namespace test_support {

// The objects that `query` asks for, with their ZQ_ID, their ZQ_NAME and the selected properties.
// It parses the text as a database would, so a query that quoting has changed gets another answer,
// or std::invalid_argument:
//
//   SELECT name, ... FROM table WHERE condition [ORDER BY ZQ_NAME ASC]
//
// A condition joins `name = value`, `name in (value, ...)` and `name like 'pattern'` by AND, OR and
// parentheses. Texts are compared ignoring case. A pattern has "%", "_" and "[characters]".
std::vector<StoreObject> RunQuery(const std::string& query, std::vector<StoreObject> objects);

}  // namespace test_support
