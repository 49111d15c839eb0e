/*
 * Reads an edit request's op and keeps its source text, cut between two reader positions.
 */
#include "helper/main/params.h"

namespace tfh {

bool readEditOp(JsonReader& r, EditParams& p, const FieldPath& path) {
  const char* start = r.pos();
  if (!readInto(r, p.op, path)) return false;
  p.opRaw = JsonReader::compact(std::string_view(start, static_cast<size_t>(r.pos() - start)), false);
  return true;
}

}  // namespace tfh
