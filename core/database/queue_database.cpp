#include "core/database/queue_database.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/ciphers/cipher_keys.h"
#include "core/ciphers/line_cipher.h"
#include "core/console_view.h"
#include "core/database/database_backups.h"
#include "core/database/database_files.h"
#include "core/database/task_number_store.h"
#include "core/files/queue_paths.h"
#include "core/files/run_folder_path.h"
#include "core/folders/run_folders.h"
#include "core/log/server_log.h"
#include "core/store/queue_lists.h"
#include "core/store/store_fields.h"
#include "core/text/app_error.h"
#include "core/text/hex_text.h"
#include "core/text/tag_lines.h"

namespace k5 {

namespace {

constexpr std::string_view kSaveError =
    "Error occurred while saving the Keldroma Server Queue Database!";
constexpr std::string_view kLoadError =
    "Error occurred while loading the Keldroma Server Queue Database!";
constexpr std::string_view kPartMissing = "Part of database is missing.";
constexpr std::string_view kInvalidEntry = "Invalid database entry.";
constexpr std::string_view kKeyTag = "KEY";
constexpr std::string_view kLineEnd = "\r\n";

// The password gets two random characters mixed in after its seventh.
constexpr size_t kMixAt = 7;
constexpr size_t kMixCount = 2;
// The environment is enciphered behind this prefix.
constexpr std::string_view kEnvironPrefix = "$E$";

// How the records of one store are written: the fields that differ between the two files.
struct RecordFormat {
  std::string_view record;       // opens and closes each record
  std::string_view rowTextTag;   // the row text's value line
  std::string_view secretField;  // the one column stored enciphered
  std::string_view secretTag;
  std::string_view plainTag;  // the same column in the clear, still accepted
  // The cell a clear value gives: what a save keeps of it, so a reload finds the same.
  std::string (*plainCell)(std::string_view value);
  std::string (*encipher)(std::string_view cell, const DatabaseContext& context);
  std::string (*decipher)(std::string_view line, const DatabaseContext& context);
};

std::string EncipherPassword(std::string_view hexCell, const DatabaseContext& context) {
  std::string plain = FromHexString(hexCell);
  plain.insert(std::min(kMixAt, plain.size()),
               RandomChars(static_cast<int64_t>(kMixCount), false, context.random));
  return EncryptLine(plain, context.keys.lineAlphabets, context.random);
}

std::string DecipherPassword(std::string_view line, const DatabaseContext& context) {
  std::string plain = DecryptLine(line, context.keys.lineAlphabets);
  // Fewer characters than were mixed in: not a password this program wrote.
  if (plain.size() < kMixCount) throw AppError::InvalidCall();
  plain.erase(plain.size() < kMixAt + kMixCount ? plain.size() - kMixCount : kMixAt, kMixCount);
  return ToHexString(plain, "");
}

std::string EncipherEnviron(std::string_view cell, const DatabaseContext& context) {
  return EncryptLine(std::string(kEnvironPrefix) + std::string(cell), context.keys.lineAlphabets,
                     context.random);
}

std::string DecipherEnviron(std::string_view line, const DatabaseContext& context) {
  const std::string plain = DecryptLine(line, context.keys.lineAlphabets);
  return plain.substr(std::min(kEnvironPrefix.size(), plain.size()));
}

// A password cell holds hexadecimal pairs; the save enciphers only those.
std::string PasswordCell(std::string_view value) { return ToHexString(FromHexString(value), ""); }

std::string EnvironCell(std::string_view value) { return std::string(value); }

constexpr RecordFormat kTaskRecords{"TASK",     "TASKNAME",   field::kPassword, "EPASS",
                                    "PASSWORD", PasswordCell, EncipherPassword, DecipherPassword};
constexpr RecordFormat kStepRecords{"STEP",    "STEPNAME",  field::kEnviron, "EENV",
                                    "ENVIRON", EnvironCell, EncipherEnviron, DecipherEnviron};

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

std::string ClosingTag(std::string_view record) { return "/" + std::string(record); }

// The tag of each further column in the store's order, or "" for the enciphered one.
std::vector<std::string> FieldTags(const Store& store, const RecordFormat& format) {
  std::vector<std::string> tags;
  for (int column = 2; column <= store.ColumnCount(); ++column) {
    const std::string& key = store.ColumnAt(column).key;
    tags.push_back(key == format.secretField ? "" : UpperCase(key));
  }
  return tags;
}

void AppendLine(std::string& text, std::string_view line) {
  text += line;
  text += kLineEnd;
}

// The file's text: every row of the store in its order, one record each, every line ended.
// Whole queues pass through here, so the lines go straight into the one text.
std::string StoreText(const Store& store, const RecordFormat& format,
                      const DatabaseContext& context) {
  const std::vector<std::string> tags = FieldTags(store, format);
  const std::string opening = "<" + std::string(format.record) + ">";
  const std::string closing = "<" + ClosingTag(format.record) + ">";
  std::string text;
  for (int position = 1; position <= store.RowCount(); ++position) {
    const StoreRow& row = store.RowAt(position);
    AppendLine(text, opening);
    AppendTagLine(text, kKeyTag, row.Key());
    text += kLineEnd;
    AppendTagLine(text, format.rowTextTag, row.Text());
    text += kLineEnd;
    for (size_t i = 0; i < tags.size(); ++i) {
      const std::string& cell = row.Cell(static_cast<int>(i) + 1);
      if (tags[i].empty()) {
        AppendTagLine(text, format.secretTag, format.encipher(cell, context));
      } else {
        AppendTagLine(text, tags[i], cell);
      }
      text += kLineEnd;
    }
    AppendLine(text, closing);
  }
  return text;
}

// Adds the file's records to the store, reading the fields in the store's column order.
void ReadStore(Store& store, std::string text, const RecordFormat& format,
               const DatabaseContext& context) {
  const std::vector<std::string> tags = FieldTags(store, format);
  const std::string closing = ClosingTag(format.record);

  K5StringReader reader;
  reader.SetText(std::move(text));
  while (!reader.IsEOF()) {
    if (!IsTagLine(reader, format.record)) throw std::runtime_error(std::string(kInvalidEntry));
    std::string key = ReadTagValue(reader, kKeyTag);
    std::string rowText = ReadTagValue(reader, format.rowTextTag);
    StoreRow& row = store.AddRow(std::move(key), std::move(rowText));
    for (size_t i = 0; i < tags.size(); ++i) {
      std::string value;
      if (tags[i].empty()) {
        const std::string enciphered = ReadTagValue(reader, format.secretTag, true);
        value = enciphered.empty() ? format.plainCell(ReadTagValue(reader, format.plainTag))
                                   : format.decipher(enciphered, context);
      } else {
        value = ReadTagValue(reader, tags[i]);
      }
      row.SetCell(static_cast<int>(i) + 1, std::move(value));
    }
    // The closing line is read but not checked.
    IsTagLine(reader, closing);
  }
}

void ClearLists(QueueLists& lists) {
  lists.taskList().Clear();
  lists.taskStore().Clear();
  lists.stepList().Clear();
  lists.stepStore().Clear();
}

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::string_view WithoutTrailingSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// Makes every task's folders. A task moved with its queue folder gets the run folder its names
// give; one whose folders cannot be made is logged and stays in the queue.
void CheckTaskFolders(const DatabaseContext& context) {
  QueueLists& lists = context.lists;
  const int count = lists.taskStore().RowCount();
  for (int position = 1; position <= count; ++position) {
    const StoreRow& row = lists.taskStore().RowAt(position);
    const std::string key = row.Key();
    const auto read = [&](std::string_view field) { return lists.GFL(kTaskStore, key, field); };
    const auto runFolder = RunFolderPath(context.paths.QueuePath, read(field::kDomain),
                                         read(field::kUserName), row.Text(), read(field::kID));
    if (runFolder && WithoutTrailingSlash(read(field::kRF)) != *runFolder) {
      lists.WIN(kTaskStore, key, field::kRF, *runFolder);
    }
    if (!EnsureTaskFolders(context.report, context.paths, key)) {
      context.log.ServerLog("Data in database or directory structure is not valid (" + key + ").");
    }
  }
}

void ReadDatabase(const DatabaseContext& context) {
  const std::string& dataPath = context.paths.DataPath;
  CompleteDatabaseSwitch(dataPath);
  const std::string jobsPath = dataPath + std::string(kJobsFileName);
  const std::string stepsPath = dataPath + std::string(kStepsFileName);
  const auto partMissing = [] { return std::runtime_error(std::string(kPartMissing)); };

  if (!Exists(jobsPath)) {
    // With a backup beside it, no database is a loss to recover from, not a new queue.
    if (Exists(stepsPath) || ChooseBackupSlot(dataPath, false) != kNoBackupSlot) {
      throw partMissing();
    }
    return;
  }
  ReadStore(context.lists.taskStore(), ReadWholeFile(jobsPath, kDatabaseFileLimit), kTaskRecords,
            context);
  if (!Exists(stepsPath)) throw partMissing();
  ReadStore(context.lists.stepStore(), ReadWholeFile(stepsPath, kDatabaseFileLimit), kStepRecords,
            context);
  if (context.lists.stepStore().RowCount() < context.lists.taskStore().RowCount()) {
    throw partMissing();
  }
  CheckTaskFolders(context);
}

}  // namespace

bool SaveQueueDatabase(const DatabaseContext& context) {
  try {
    TaskNumberStore(true, context.counter, context.settings, context.paths.DataPath);
    context.view.SaveColumnWidths();
    const std::string jobs = StoreText(context.lists.taskStore(), kTaskRecords, context);
    const std::string steps = StoreText(context.lists.stepStore(), kStepRecords, context);
    ReplaceDatabaseFiles(context.paths.DataPath, jobs, steps);
    // Only a pair that is in place is worth a backup.
    context.backups.WriteBackup(context.paths.DataPath, jobs, steps);
    return true;
  } catch (const std::exception& error) {
    const std::string message = std::string(kSaveError) + "\n\n" + error.what();
    // A save runs in ticks, bus calls and the close, none of which may wait for the operator.
    context.log.ServerLog(message);
    context.view.ShowNotice(message, MessageIcon::kNone);
    return false;
  }
}

bool LoadQueueDatabase(const DatabaseContext& context) {
  try {
    ClearLists(context.lists);
    ReadDatabase(context);
    return true;
  } catch (const std::exception& error) {
    ClearLists(context.lists);
    const std::string message = std::string(kLoadError) + "\n\n" + error.what();
    context.log.ServerLog(message);
    context.view.ShowMessage(message, MessageIcon::kExclamation);
    return false;
  }
}

}  // namespace k5
