#pragma once

#include <cstdint>
#include <string>

namespace k5 {

// What a task file holds, as the client wrote it. Only the three counts are converted on
// reading; every other value stays the raw text of its tag, for the import to check.

// The general block; each field holds the value of the tag of the same name.
struct TaskFileGeneral {
  std::string taskName;
  std::string user;
  std::string password;  // hexadecimal text
  std::string domain;
  std::string server;
  std::string serverPath;
  std::string cpuPriority;
  std::string scheduledTime;
  std::string dependent;
  std::string queuePriority;
  std::string maxRc;
  std::string taskReportFile;
  std::string taskRepeat;
  int32_t numberSteps = 0;
  int32_t numberTaskFiles = 0;
  int32_t numberEnviron = 0;
  std::string maxTime;
  std::string taskClass;
  std::string subUser;
  std::string subDomain;
  std::string subServer;
  std::string subData;
  std::string repeatCancel;
  std::string fontName;
  std::string fontSize;
  std::string fontColor;
  std::string fontCharset;
  std::string fontBold;
  std::string fontItalic;
  std::string reserved1;
  std::string reserved2;
  std::string editPpp;  // only an enciphered task file has it

  bool operator==(const TaskFileGeneral&) const = default;
};

struct TaskFileStep {
  std::string stepName;
  std::string command;
  std::string fileRc;
  std::string workingDirectory;
  std::string environment;
  std::string buffHeight;
  std::string buffWidth;
  std::string minRc;
  std::string maxRc;
  std::string execute;

  bool operator==(const TaskFileStep&) const = default;
};

// A file to transfer; the server reads it but does not use it.
struct TaskFileTransfer {
  std::string localPath;
  std::string serverPath;
  std::string copy;

  bool operator==(const TaskFileTransfer&) const = default;
};

// An environment variable for the client's forms; the server reads it but does not use it.
struct TaskFileEnviron {
  std::string step;
  std::string caption;
  std::string variable;
  std::string help;
  std::string type;
  std::string value;
  std::string min;
  std::string max;
  std::string percent;
  std::string format;

  bool operator==(const TaskFileEnviron&) const = default;
};

}  // namespace k5
