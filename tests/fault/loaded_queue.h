#pragma once

#include <memory>
#include <string>

namespace k5 {
class QueueLists;
}

namespace k5::test {

// What a server started over a data folder loads from it: a copy of the folder (and of the
// settings file beside the queue) loaded in this process the way the server's start loads it,
// so that the folder as a killed server left it stays for the real restart.
class LoadedQueue final {
 public:
  // `scratch` is an empty folder that this fills and that outlives the object.
  LoadedQueue(const std::string& dataFolder, const std::string& settingsFile,
              const std::string& scratch);
  ~LoadedQueue();
  LoadedQueue(const LoadedQueue&) = delete;
  LoadedQueue& operator=(const LoadedQueue&) = delete;

  // False when the load failed, as it would fail the restart.
  bool loaded() const { return loaded_; }
  const QueueLists& lists() const;
  // The server log the load wrote into the copy.
  std::string LogText() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  bool loaded_ = false;
};

}  // namespace k5::test
