#include "core/database/database_records.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/ciphers/cipher_keys.h"
#include "core/ciphers/line_cipher.h"
#include "core/database/queue_database.h"
#include "core/store/store.h"
#include "core/store/store_fields.h"
#include "core/text/app_error.h"
#include "core/text/hex_text.h"
#include "core/text/tag_lines.h"

namespace k5 {

namespace {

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

const RecordFormat& FormatOf(DatabaseFile file) {
  return file == DatabaseFile::kJobs ? kTaskRecords : kStepRecords;
}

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

}  // namespace

RecordWriter::RecordWriter(const Store& store, DatabaseFile file, const DatabaseContext& context)
    : store_(store), file_(file), context_(context), tags_(FieldTags(store, FormatOf(file))) {}

// Whole queues pass through here, so the lines go straight into the one text.
void RecordWriter::Append(std::string& text, const StoreRow& row) const {
  const RecordFormat& format = FormatOf(file_);
  text += '<';
  text += format.record;
  AppendLine(text, ">");
  AppendTagLine(text, kKeyTag, row.Key());
  text += kLineEnd;
  AppendTagLine(text, format.rowTextTag, row.Text());
  text += kLineEnd;
  for (size_t i = 0; i < tags_.size(); ++i) {
    const std::string& cell = row.Cell(static_cast<int>(i) + 1);
    if (tags_[i].empty()) {
      AppendTagLine(text, format.secretTag, format.encipher(cell, context_));
    } else {
      AppendTagLine(text, tags_[i], cell);
    }
    text += kLineEnd;
  }
  text += '<';
  text += ClosingTag(format.record);
  AppendLine(text, ">");
}

std::string StoreText(const Store& store, DatabaseFile file, const DatabaseContext& context) {
  const RecordWriter writer(store, file, context);
  std::string text;
  for (int position = 1; position <= store.RowCount(); ++position) {
    writer.Append(text, store.RowAt(position));
  }
  return text;
}

void ReadRecords(const Store& store, std::string text, DatabaseFile file,
                 const DatabaseContext& context,
                 const std::function<StoreRow&(std::string key, std::string text)>& enter) {
  const RecordFormat& format = FormatOf(file);
  const std::vector<std::string> tags = FieldTags(store, format);
  const std::string closing = ClosingTag(format.record);

  K5StringReader reader;
  reader.SetText(std::move(text));
  while (!reader.IsEOF()) {
    if (!IsTagLine(reader, format.record)) throw std::runtime_error(std::string(kInvalidEntry));
    std::string key = ReadTagValue(reader, kKeyTag);
    std::string rowText = ReadTagValue(reader, format.rowTextTag);
    StoreRow& row = enter(std::move(key), std::move(rowText));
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

}  // namespace k5
