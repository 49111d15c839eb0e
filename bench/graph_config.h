// The generated configurations of the graph benchmarks: 1,000 to 100,000
// resources spread over 50 files, as one graph request and as the `parse`
// requests of the same files.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bench/generate.h"
#include "helper/core/json_writer.h"

namespace bench::graph {

constexpr int kFiles = 50;

struct Config {
  std::vector<std::string> names;
  std::vector<std::string> texts;
  std::string graphLine;  // one graph request over all files, with its line end
  std::string parseLines;  // one parse request per file
};

inline const Config& config(int resources) {
  static std::map<int, Config> made;
  auto it = made.find(resources);
  if (it != made.end()) return it->second;
  Config c;
  const int per = resources / kFiles;
  for (int f = 0; f < kFiles; ++f) {
    c.names.push_back("f" + std::to_string(f) + ".tf");
    c.texts.push_back(bench::generateConfig(per, f * per, f == 0));
  }
  c.graphLine = R"({"id":1,"method":"graph","params":{"files":[)";
  for (int f = 0; f < kFiles; ++f) {
    if (f > 0) c.graphLine += ',';
    c.graphLine += R"({"name":)";
    tfh::JsonWriter::appendString(c.graphLine, c.names[f]);
    c.graphLine += R"(,"text":)";
    tfh::JsonWriter::appendString(c.graphLine, c.texts[f]);
    c.graphLine += '}';
  }
  c.graphLine += "]}}\n";
  for (int f = 0; f < kFiles; ++f) {
    c.parseLines += R"({"id":1,"method":"parse","params":{"filename":)";
    tfh::JsonWriter::appendString(c.parseLines, c.names[f]);
    c.parseLines += R"(,"text":)";
    tfh::JsonWriter::appendString(c.parseLines, c.texts[f]);
    c.parseLines += "}}\n";
  }
  return made.emplace(resources, std::move(c)).first->second;
}

}  // namespace bench::graph
