// Arbitrary bytes as a file set for the graph: the input is cut at the
// first two NUL bytes into up to three files, the first read as native
// syntax, the second as JSON, the third under the name of the first (two
// files of one name). The method's encoded answer must be the records'
// encoding and the answer made from each native file's finished tree, and
// the records must hold together: unique ids, edges and parents naming
// nodes, ranges inside their files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "helper/graph/graph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<tfh::File> files;
  const char* names[] = {"main.tf", "main.tf.json", "main.tf"};
  for (const char* name : names) {
    size_t cut = in.find('\0');
    files.push_back(tfh::File{name, std::string(in.substr(0, cut))});
    if (cut == std::string_view::npos) break;
    in.remove_prefix(cut + 1);
  }
  const tfh::Graph g = tfh::BuildGraph(files);
  const std::string answer = tfh::GraphAnswer(files);
  if (answer != tfh::graphJson(g)) std::abort();
  if (answer != tfh::GraphAnswer(files, tfh::BlockWalk::FromTree)) std::abort();
  std::set<std::string> ids;
  size_t longest = 0;
  for (const tfh::File& f : files) longest = std::max(longest, f.text.size());
  for (const tfh::GraphNode& n : g.nodes) {
    if (!ids.insert(n.id).second) std::abort();
    if (n.range.start < 0 || n.range.end < n.range.start || static_cast<size_t>(n.range.end) > longest) std::abort();
  }
  for (const tfh::GraphEdge& e : g.edges)
    if (!ids.count(e.from) || !ids.count(e.to) || e.from == e.to) std::abort();
  for (const tfh::GraphNode& n : g.nodes)
    if (!n.parent.empty() && !ids.count(n.parent)) std::abort();
  return 0;
}
