/*
 * Reads the separators from the C locale in force, with fallbacks.
 */
#include "platform/locale_numbers.h"

#include <clocale>

namespace k5::platform {

std::string ThousandsSeparator() {
  const lconv* conventions = std::localeconv();
  if (conventions == nullptr || conventions->thousands_sep == nullptr ||
      conventions->thousands_sep[0] == '\0') {
    return ",";
  }
  // Returned as a string because the separator may take several bytes.
  return conventions->thousands_sep;
}

char DecimalSeparator() {
  const lconv* conventions = std::localeconv();
  if (conventions == nullptr || conventions->decimal_point == nullptr) return '.';
  // Anything but a comma is reported as a point.
  return conventions->decimal_point[0] == ',' ? ',' : '.';
}

}  // namespace k5::platform
