/*
 * Builds the run-time errors the program throws. Each factory fixes a number and its text under
 * the common source name, and only returns the error, so the caller has to throw it.
 */
#include "core/text/app_error.h"

#include <utility>

namespace k5 {

namespace {
constexpr const char* kProgramSource = "K5Serv";
}

// The base class is initialised first and copies the description before it is moved into the
// member, so what() and Description() agree.
AppError::AppError(int number, std::string source, std::string description)
    : std::runtime_error(description),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description)) {}

AppError AppError::InvalidCall() {
  return {kErrInvalidCall, kProgramSource, "Invalid procedure call or argument"};
}
AppError AppError::Overflow() { return {kErrOverflow, kProgramSource, "Overflow"}; }
AppError AppError::Subscript() { return {kErrSubscript, kProgramSource, "Subscript out of range"}; }
AppError AppError::TypeMismatch() { return {kErrTypeMismatch, kProgramSource, "Type mismatch"}; }
AppError AppError::ElementNotFound() {
  return {kErrElementNotFound, kProgramSource, "Element not found"};
}
AppError AppError::KeyNotUnique() {
  return {kErrKeyNotUnique, kProgramSource, "Key is not unique in collection"};
}
AppError AppError::InvalidProperty() {
  return {kErrInvalidProperty, kProgramSource, "Invalid property value"};
}

}  // namespace k5
