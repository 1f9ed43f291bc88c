/*
 * Refuses opening and writing alike with EOPNOTSUPP, whatever name or value is given.
 */
#include "platform/logon_values.h"

#include <cerrno>

namespace k5::platform {

int UnavailableLogonValues::Open() { return EOPNOTSUPP; }

int UnavailableLogonValues::Write(std::string_view, std::string_view) { return EOPNOTSUPP; }

}  // namespace k5::platform
