// Success-or-error values used across the shell platform.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace shell {

// Kinds of fault a person can be told what to do about when start-up fails; the rest are unknown.
enum class Fault {
  unknown,
  profile_read_only,        // the profile's file system is mounted read-only
  profile_no_access,        // the user may not write in the profile folder or make it
  profile_not_a_folder,     // a file stands where a folder of the profile belongs
  profile_of_another_user,  // the profile folder belongs to another user
  profile_link_broken,      // the profile folder is a link to a place that is not there
  disk_full,                // no room left to make the profile
  instance_not_answering,   // a running instance holds the profile and does not answer
};

// An owned error with a human-readable text; passed up unchanged.
struct Error {
  std::string message;
  Fault fault = Fault::unknown;
};

inline Error MakeError(std::string message, Fault fault = Fault::unknown) { return Error{std::move(message), fault}; }

// Either a value of T or an Error. Accessing the wrong side is a programming error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const Error& error() const { return std::get<1>(v_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

inline Result<void> Ok() { return {}; }

}  // namespace shell
