#pragma once

#include <stdexcept>
#include <string>

namespace k5 {

// Error numbers as the server's log texts have always reported them.
enum ErrorNumber : int {
  kErrInvalidCall = 5,
  kErrOverflow = 6,
  kErrSubscript = 9,
  kErrTypeMismatch = 13,
  kErrInvalidProperty = 380,
  kErrElementNotFound = 35601,
  kErrKeyNotUnique = 35602,
};

// A run-time error with the number, source and description that the log entries name.
class AppError : public std::runtime_error {
 public:
  AppError(int number, std::string source, std::string description);

  static AppError InvalidCall();
  static AppError Overflow();
  static AppError Subscript();
  static AppError TypeMismatch();
  static AppError ElementNotFound();
  static AppError KeyNotUnique();
  static AppError InvalidProperty();

  int Number() const { return number_; }
  const std::string& Source() const { return source_; }
  const std::string& Description() const { return description_; }

 private:
  int number_;
  std::string source_;
  std::string description_;
};

}  // namespace k5
