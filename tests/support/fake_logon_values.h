#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/logon_values.h"

namespace k5::test {

// Logon values in memory; the open or the write of one name can be made to fail.
class FakeLogonValues final : public LogonValues {
 public:
  int Open() override {
    ++opens;
    return openCode;
  }
  int Write(std::string_view name, std::string_view value) override {
    writes.emplace_back(name, value);
    if (name == failingName) return failCode;
    values[std::string(name)] = std::string(value);
    return 0;
  }
  void Close() override { ++closes; }

  int openCode = 0;
  std::string failingName;
  int failCode = 0;
  int opens = 0;
  int closes = 0;
  std::vector<std::pair<std::string, std::string>> writes;
  std::map<std::string, std::string> values;
};

}  // namespace k5::test
