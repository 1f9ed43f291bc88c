/*
 * Starts a dbus-daemon on a socket in a fresh temporary folder, points the session bus variable at
 * it, and undoes both on destruction. Processes started in between inherit the variable and so
 * reach this bus.
 */
#include "tests/support/private_bus.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "tests/support/child_process.h"

namespace k5::test {

PrivateBus::PrivateBus() {
  std::string pattern = (std::filesystem::temp_directory_path() / "k5bus.XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern then holds the real folder name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  const std::string socket = folder_ + "/bus";
  address_ = "unix:path=" + socket;
  daemon_ = std::make_unique<ChildProcess>(
      "/usr/bin/dbus-daemon",
      std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--address=" + address_});
  // The socket shows that the daemon listens; 500 waits of 10 ms give it about 5 seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!std::filesystem::exists(socket)) throw std::runtime_error("the private bus did not start");
  // The environment is changed last, so a throw above leaves it as it was. No saved value means
  // the variable was unset.
  if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) savedAddress_ = old;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateBus::~PrivateBus() {
  if (savedAddress_) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress_->c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  daemon_.reset();
  // With an error code the removal cannot throw out of the destructor over a file it fails to
  // delete.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

bool PrivateBus::HasOwner(const std::string& name) const {
  ChildProcess query("/usr/bin/dbus-send", {"--bus=" + address_, "--print-reply",
                                            "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus.NameHasOwner", "string:" + name});
  query.WaitFor(std::chrono::seconds(10));
  // An error or a missing answer reads as not owned.
  return query.Output().find("boolean true") != std::string::npos;
}

}  // namespace k5::test
