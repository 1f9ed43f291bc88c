#include "core/server.h"

namespace k5 {

Server::Server(std::unique_ptr<SettingsStore> settings, StartupResult startup)
    : settings_(std::move(settings)), startup_(std::move(startup)) {
  jobSlots_.InitJobSlots();
}

}  // namespace k5
