#pragma once

#include <cassert>
#include <concepts>
#include <utility>
#include <variant>

#include "platform/dos_error.h"

namespace korvelin {

// A value or the error that prevented it; nothing here throws. Each layer
// keeps its own error type (a DOS error, a host errno, a refused archive); a
// default-made error is "no error", which is what error() gives on success.
template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) { assert(!(std::get<1>(state_) == E{})); }
  // An error in a form its type is made from (a bare fault for a refused archive).
  template <typename F>
    requires(std::constructible_from<E, F> && !std::constructible_from<T, F> && !std::same_as<std::decay_t<F>, E>)
  Result(F&& error) : Result(E(std::forward<F>(error))) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  E error() const { return ok() ? E{} : std::get<1>(state_); }
  // Only on success: asking an error for its value is a bug of the caller.
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }

 private:
  std::variant<T, E> state_;
};

// Success or an error, for operations that give nothing back.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)) {}
  template <typename F>
    requires(std::constructible_from<E, F> && !std::same_as<std::decay_t<F>, E>)
  Result(F&& error) : Result(E(std::forward<F>(error))) {}

  bool ok() const { return error_ == E{}; }
  explicit operator bool() const { return ok(); }
  E error() const { return error_; }

 private:
  E error_{};
};

// The DOS services: a value or the DOS error that prevented it.
template <typename T>
using DosResult = Result<T, DosError>;

// For operations that give nothing back but success or a DOS error.
using DosStatus = DosError;

}  // namespace korvelin
