// The services table: which service key of the canvas a resource type
// belongs to, decided by the longest type prefix that matches.
#pragma once

#include <string_view>
#include <vector>

namespace tfh {

// One row of the table: a service key and its resource-type prefixes.
struct ServiceRow {
  std::string_view service;
  std::vector<std::string_view> prefixes;
};

// All rows in table order. Built on first use; read-only afterwards.
const std::vector<ServiceRow>& serviceRows();

// The service of the longest prefix with which `type` begins (the whole
// type, provider word included), or "" when no prefix matches.
std::string_view serviceOf(std::string_view type);

// Builds the table now, so that later lookups only read it.
void initServices();

}  // namespace tfh
