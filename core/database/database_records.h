#pragma once

#include <functional>
#include <string>
#include <vector>

namespace k5 {

class Store;
class StoreRow;
struct DatabaseContext;

// The two files of the database, each with the records of one store.
enum class DatabaseFile { kJobs, kSteps };

// Writes rows of a store as the file holds them: per row its opening line, the key, the row
// text, one value line per further column in the store's order with the secret column
// enciphered, and the closing line, every line ended with CR LF.
class RecordWriter final {
 public:
  RecordWriter(const Store& store, DatabaseFile file, const DatabaseContext& context);
  void Append(std::string& text, const StoreRow& row) const;

 private:
  const Store& store_;
  DatabaseFile file_;
  const DatabaseContext& context_;
  std::vector<std::string> tags_;
};

// Every row of the store in its order.
std::string StoreText(const Store& store, DatabaseFile file, const DatabaseContext& context);

// Reads the records of `text`, in the fields of the store's columns: `enter` gives the row that
// takes each record's key and row text, whose cells are then filled. A record that does not
// read raises an error.
void ReadRecords(const Store& store, std::string text, DatabaseFile file,
                 const DatabaseContext& context,
                 const std::function<StoreRow&(std::string key, std::string text)>& enter);

}  // namespace k5
