/*
 * Gives the task store and the step store one spelling for each column key, so that the schema and
 * the code that looks cells up agree on the same text. For a column shown by setting the text is
 * also part of the setting's name, so changing it here changes which stored setting is read.
 * Captions are kept apart, in the schema tables.
 */
#pragma once

#include <string_view>

namespace k5::field {

// Task store columns, in column order. The first names the row text, the task name.
inline constexpr std::string_view kJobName = "JobName";
inline constexpr std::string_view kID = "ID";
inline constexpr std::string_view kStatus = "Status";
inline constexpr std::string_view kClass = "Class";
inline constexpr std::string_view kUserName = "UserName";
inline constexpr std::string_view kPassword = "Password";
inline constexpr std::string_view kDomain = "Domain";
inline constexpr std::string_view kServer = "Server";
inline constexpr std::string_view kJobReport = "JobReport";
inline constexpr std::string_view kDependency = "Dependency";
// The key holds a space, so its setting is named "Show-Queue Priority".
inline constexpr std::string_view kQueuePriority = "Queue Priority";
inline constexpr std::string_view kCPU = "CPU";
inline constexpr std::string_view kSchTime = "SchTime";
inline constexpr std::string_view kRepeat = "Repeat";
inline constexpr std::string_view kAllR = "AllR";
// Captioned "Next Run Time", which the key does not suggest.
inline constexpr std::string_view kCurRepeat = "CurRepeat";
inline constexpr std::string_view kSubTime = "SubTime";
// While this is empty, a "Running" task stays out of the set the monitor asks.
inline constexpr std::string_view kJobIndex = "JobIndex";
inline constexpr std::string_view kCurStep = "CurStep";
inline constexpr std::string_view kAllSteps = "AllSteps";
inline constexpr std::string_view kJobRC = "JobRC";
inline constexpr std::string_view kMaxRC = "MaxRC";  // the step store has a MaxRC too
inline constexpr std::string_view kNIzv = "NIzv";
inline constexpr std::string_view kRepCnt = "RepCnt";
inline constexpr std::string_view kRF = "RF";
inline constexpr std::string_view kMaxRunTime = "MaxRunTime";
inline constexpr std::string_view kPeakMem = "PeakMem";
inline constexpr std::string_view kIO = "IO";
inline constexpr std::string_view kTCPU = "TCPU";
inline constexpr std::string_view kUnits = "Units";
inline constexpr std::string_view kRepCancel = "RepCancel";
inline constexpr std::string_view kStart = "Start";
// A complete task counts as finished only once this is written; a text that is no date puts it
// among the undated ones.
inline constexpr std::string_view kEnd = "End";

// Step store columns, in column order. The first names the row text, "Step 0001".
inline constexpr std::string_view kSteps = "Steps";
inline constexpr std::string_view kStepStatus = "StepStatus";
inline constexpr std::string_view kExecute = "Execute";
inline constexpr std::string_view kStepRC = "StepRC";
inline constexpr std::string_view kSPeakMem = "SPeakMem";
inline constexpr std::string_view kSSMem = "SSMem";
inline constexpr std::string_view kSIO = "SIO";
inline constexpr std::string_view kSTCPU = "STCPU";
inline constexpr std::string_view kSUnits = "SUnits";
// MaxRC comes next in the step store; its key is declared above with the task columns.
inline constexpr std::string_view kMinRC = "MinRC";
inline constexpr std::string_view kCommand = "Command";
inline constexpr std::string_view kFileRC = "FileRC";
inline constexpr std::string_view kWorkDir = "WorkDir";
inline constexpr std::string_view kEnviron = "Environ";
inline constexpr std::string_view kBuffHeight = "BuffHeight";
inline constexpr std::string_view kBuffWidth = "BuffWidth";
inline constexpr std::string_view kParent = "Parent";

}  // namespace k5::field
