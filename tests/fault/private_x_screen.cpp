/*
 * Runs an Xvfb process for the object's lifetime and learns its display number through a pipe
 * connected to the child's standard output. Each close request opens its own connection to that
 * display, searches the window tree again and again until a title matches or the time is up, and
 * sends the match a WM_DELETE_WINDOW message. The destructor ends the process and reaps it.
 */
#include "tests/fault/private_x_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

extern char** environ;

namespace k5::test {

namespace {

using namespace std::chrono_literals;

// The window's title as the program set it, UTF-8 first.
std::string TitleOf(Display* display, Window window) {
  const Atom utf8Name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* value = nullptr;
  std::string title;
  // The length counts 32-bit units, so 1024 reads at most 4096 bytes of title. A property that is
  // missing or of another type gives no items, and the older WM_NAME is tried below.
  if (XGetWindowProperty(display, window, utf8Name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &value) == Success &&
      value != nullptr) {
    title.assign(reinterpret_cast<const char*>(value), count);
  }
  if (value != nullptr) XFree(value);
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) title = name;
    if (name != nullptr) XFree(name);
  }
  return title;
}

// Depth first, the window itself before its children; the first exact match ends the search at
// every level.
std::optional<Window> FindTitled(Display* display, Window window, const std::string& title) {
  if (TitleOf(display, window) == title) return window;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::optional<Window> found;
  if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count && !found; ++i) {
      found = FindTitled(display, children[i], title);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

PrivateXScreen::PrivateXScreen() {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on standard output loses close-on-exec, so it survives the exec while both
  // original pipe ends close in the child.
  posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> arguments = {"Xvfb", "-displayfd", "1", "-nolisten",
                                        "tcp",  "-screen",    "0", "1280x800x24"};
  std::vector<char*> argv;
  // These pointers lead into the strings of arguments, which must stay unchanged until the spawn.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int error = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  if (error != 0) {
    pid_ = -1;
    ::close(ready[0]);
    return;
  }
  // Xvfb writes its display number once it takes clients.
  std::string number;
  pollfd wanted{ready[0], POLLIN, 0};
  char byte = 0;
  // Ends at the newline, at end of file, or when 20 seconds pass without a byte; the wait starts
  // anew for each byte. End of file can be seen only because the parent closed its own write end
  // above. Reading "9", "9" and a newline gives ":99".
  while (::poll(&wanted, 1, 20'000) > 0 && ::read(ready[0], &byte, 1) == 1 && byte != '\n') {
    number += byte;
  }
  ::close(ready[0]);
  if (!number.empty()) display_ = ":" + number;
}

PrivateXScreen::~PrivateXScreen() {
  // After a failed start pid_ is -1, and kill with -1 would signal every process this user may
  // signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool PrivateXScreen::CloseWindowTitled(const std::string& title, std::chrono::milliseconds limit) {
  Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<Window> window;
  // The search comes before the clock check, so even a limit of zero gets one full search.
  while (!(window = FindTitled(display, DefaultRootWindow(display), title)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  if (window) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = *window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, *window, False, NoEventMask, &close);
    XFlush(display);
  }
  XCloseDisplay(display);
  return window.has_value();
}

}  // namespace k5::test
