// Result<T>: a value or an Error, in the manner of std::expected.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "helper/core/error.h"

namespace tfh {

template <class T>
class [[nodiscard]] Result {
 public:
  // Implicit, like the one below, so a function can return a bare T or a bare Error; the index,
  // not a conversion, picks the alternative.
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Called on an error this throws std::bad_variant_access, as error() does on a value.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  // Refers into this Result, which must outlive the reference; moving from it leaves ok()
  // unchanged.
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

// Success or an Error, for operations without a value.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : e_(std::move(error)) {}
  bool ok() const { return !e_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Unlike Result's, this has no check: calling it when ok() is undefined behaviour.
  const Error& error() const& { return *e_; }
  Error&& error() && { return std::move(*e_); }

 private:
  // Empty means success, so a default Status is ok().
  std::optional<Error> e_;
};

}  // namespace tfh
