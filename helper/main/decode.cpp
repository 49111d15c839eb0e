#include "helper/main/decode.h"

#include <simdjson.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "helper/core/json_fields.h"

namespace tfh {

namespace {

// Checks the value of a params key that the request's method does not
// read: when it is another method's parameter it must be of that
// parameter's kind (decoded and dropped); otherwise it is skipped.
template <size_t... I>
bool checkParam(JsonReader& r, std::string_view key, const FieldPath& params, std::index_sequence<I...>) {
  bool ok = true;
  bool done = ([&] {
    using T = std::variant_alternative_t<I + 1, MethodParams>;
    std::span<const Field<T>> fields(JsonFields<T>::fields);
    int i = matchField(key, fields);
    if (i < 0) return false;
    T scratch;
    const Field<T>& f = fields[static_cast<size_t>(i)];
    ok = f.read(r, scratch, params.member(f.name));
    return true;
  }() || ...);
  return done ? ok : r.skipValue();
}

bool checkParam(JsonReader& r, std::string_view key, const FieldPath& params) {
  return checkParam(r, key, params, std::make_index_sequence<std::variant_size_v<MethodParams> - 1>());
}

// One "params" object into the record that `params` holds.
bool readParams(JsonReader& r, MethodParams& params, const FieldPath& path) {
  return std::visit(
      [&](auto& rec) {
        using T = std::decay_t<decltype(rec)>;
        auto other = [&](std::string_view key) { return checkParam(r, key, path); };
        if constexpr (std::is_same_v<T, std::monostate>) {
          return readRecord(r, rec, std::span<const Field<T>>(), path, path, other);
        } else {
          return readRecord(r, rec, std::span<const Field<T>>(JsonFields<T>::fields), path, path, other);
        }
      },
      params);
}

// The request while it is read. "params" may come before the last
// "method": each params object is read into the record of the method named
// so far, its start kept; when any was read into another record than the
// last method's, all of them are read once more, in order, into that
// method's record at the end (each params object is read at most twice,
// however often the method changes). The second reading cannot fail: every
// known parameter is checked the same way whatever the method.
struct RequestState {
  Request& req;
  // Where each params object starts; the first (most lines have one) kept
  // without allocating.
  const char* firstParams = nullptr;
  std::vector<const char*> moreParams;
  bool stale = false;  // a params object went into a record since dropped

  // Before a params object: the record of the method named so far.
  void follow() {
    size_t want = methodIndex(req.method);
    if (req.params.index() == want) return;
    if (firstParams != nullptr) stale = true;
    req.params = emptyParams(want);
  }

  // At the end: the record of the last method, with every params object.
  bool settle(JsonReader& r) {
    size_t want = methodIndex(req.method);
    if (req.params.index() == want && !stale) return true;
    req.params = emptyParams(want);
    static constexpr FieldPath path("params");
    const char* here = r.pos();
    auto again = [&](const char* start) {
      r.seek(start);
      return readParams(r, req.params, path);
    };
    if (firstParams != nullptr && !again(firstParams)) return false;
    for (const char* start : moreParams) {
      if (!again(start)) return false;
    }
    r.seek(here);
    return true;
  }
};

constexpr Field<RequestState> kRequestFields[] = {
    {"id", [](JsonReader& r, RequestState& s, const FieldPath&) { return r.readRaw(s.req.id, true); }},
    {"method", [](JsonReader& r, RequestState& s, const FieldPath& p) { return r.readString(s.req.method, p); }},
    {"params",
     [](JsonReader& r, RequestState& s, const FieldPath& p) {
       s.follow();
       if (s.firstParams == nullptr) s.firstParams = r.pos();
       else s.moreParams.push_back(r.pos());
       return readParams(r, s.req.params, p);
     }},
};

bool validUtf8(std::string_view s) { return simdjson::validate_utf8(s.data(), s.size()); }

}  // namespace

Result<Request> decodeRequest(std::string_view line) {
  std::unique_ptr<char[]> copy(new char[line.size()]);
  if (!line.empty()) std::memcpy(copy.get(), line.data(), line.size());
  auto req = decodeRequestInPlace(std::span<char>(copy.get(), line.size()));
  if (req) req->line = std::move(copy);
  return req;
}

Result<Request> decodeRequestInPlace(std::span<char> line) {
  if (!validUtf8(std::string_view(line.data(), line.size()))) return rpcError("bad_request", "invalid UTF-8 in request line");
  JsonReader r(line);
  Request req;
  RequestState s{req, nullptr, {}, false};
  static constexpr FieldPath self("request"), root;
  r.ws();
  // null decodes to an empty request.
  bool ok = readRecord(r, s, std::span<const Field<RequestState>>(kRequestFields), self, root,
                       [&r](std::string_view) { return r.skipValue(); }) &&
            s.settle(r) && r.finish();
  if (!ok) return rpcError("bad_request", r.error());
  return req;
}

Result<JsonValue> decodeJson(std::string_view text) {
  if (!validUtf8(text)) return rpcError("bad_request", "invalid UTF-8 in JSON text");
  JsonReader r(text);
  JsonValue v;
  if (!r.value(v) || !r.finish()) return rpcError("bad_request", r.error());
  return v;
}

}  // namespace tfh
