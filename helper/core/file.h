// File: one configuration file as the host application sends it and as
// edits return it.
#pragma once

#include <string>

namespace tfh {

struct File {
  std::string name;
  std::string text;
  bool operator==(const File&) const = default;
};

}  // namespace tfh
