// File: one configuration file as the host application sends it and as
// edits return it.
//
// A file's name and text are views. A request's files view the request
// line they were decoded in (which outlives the request's answer); a file
// an edit writes keeps its new bytes itself (owning), shared by its
// copies, so the views stay put however the record is copied or moved.
// A file made from a temporary string owns its bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tfh {

struct File {
  std::string_view name;
  std::string_view text;

  File() = default;
  File(std::string_view n, std::string_view t) : name(n), text(t) {}
  // A temporary string, const or not, is taken in (with a copy of the
  // other): a view of it would dangle at the end of the statement.
  template <class N, class T>
    requires(std::is_same_v<std::remove_cv_t<N>, std::string> || std::is_same_v<std::remove_cv_t<T>, std::string>)
  File(N&& n, T&& t) : File(owning(std::string_view(n), std::string(std::forward<T>(t)))) {}

  // A file holding its own copy of its name and text.
  static File owning(std::string_view name, std::string text) {
    File f;
    auto own = std::make_shared<const Bytes>(Bytes{std::string(name), std::move(text)});
    f.name = own->name;
    f.text = own->text;
    f.own_ = std::move(own);
    return f;
  }

  bool operator==(const File& o) const { return name == o.name && text == o.text; }

 private:
  struct Bytes {
    std::string name, text;
  };
  std::shared_ptr<const Bytes> own_;
};

}  // namespace tfh
