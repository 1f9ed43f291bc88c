/*
 * Builds a grid of check boxes from the task store's columns and writes the choices back to both
 * the store and the settings. The constructor lays out an empty frame; LoadCH fills it and records
 * its boxes in boxes_, which SaveColumnChoices later walks. A box carries its column's key as a
 * property, so saving does not depend on column positions. LoadCH only appends, so it is meant to
 * run once per page.
 */
#include "options/columns_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <utility>

#include "core/startup/settings_keys.h"
#include "core/store/store.h"
#include "core/text/app_error.h"
#include "core/text/number_text.h"
#include "platform/settings_store.h"

namespace k5 {

namespace {

// Task name, ID and status are always shown and never offered.
constexpr int kFirstOfferedColumn = 4;
// Seven boxes fill a column of the frame; the third column takes all the rest.
constexpr int kBoxesPerColumn = 7;
constexpr int kColumns = 3;
constexpr const char* kColumnKeyProperty = "columnKey";

bool MarkReadsAsOne(const std::string& mark) {
  try {
    // A mark that is no whole number counts as not 1, so its box starts unchecked and loading goes
    // on.
    return ParseWhole<int32_t>(mark) == 1;
  } catch (const AppError&) {
    return false;
  }
}

}  // namespace

ColumnsPage::ColumnsPage(Store& taskStore, std::function<void()> rebuildTaskColumns,
                         QWidget* parent)
    : QWidget(parent),
      taskStore_(taskStore),
      rebuildTaskColumns_(std::move(rebuildTaskColumns)),
      boxesLayout_(nullptr) {
  auto* frame = new QGroupBox(QStringLiteral("Tasks Table"));
  frame->setObjectName(QStringLiteral("Frame1"));
  boxesLayout_ = new QGridLayout(frame);
  boxesLayout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  auto* page = new QVBoxLayout(this);
  page->addWidget(frame);
  page->addStretch();
}

void ColumnsPage::LoadCH() {
  for (int position = kFirstOfferedColumn; position <= taskStore_.ColumnCount(); ++position) {
    const StoreColumn& column = taskStore_.ColumnAt(position);
    if (!column.mark || column.mark->empty()) continue;
    const int n = static_cast<int>(boxes_.size());
    // Box n = 7 opens column 1 at row 0. Box n = 21 would fall in column 3, so it is held in
    // column 2 and lands in row 21 - 14 = 7.
    const int gridColumn = std::min(n / kBoxesPerColumn, kColumns - 1);
    auto* box = new QCheckBox(QString::fromStdString(column.caption));
    box->setObjectName(QStringLiteral("Check1_%1").arg(n + 1));
    box->setProperty(kColumnKeyProperty, QString::fromStdString(column.key));
    box->setChecked(MarkReadsAsOne(*column.mark));
    boxesLayout_->addWidget(box, n - gridColumn * kBoxesPerColumn, gridColumn);
    boxes_.push_back(box);
  }
}

void ColumnsPage::SaveColumnChoices(SettingsStore& settings) {
  int failure = 0;
  std::string failedName;
  for (const QCheckBox* box : boxes_) {
    const std::string key = box->property(kColumnKeyProperty).toString().toStdString();
    const std::string mark = box->isChecked() ? "1" : "0";
    try {
      taskStore_.SetColumnMark(key, mark);
    } catch (const AppError&) {
      // A column the store no longer has keeps only its setting.
    }
    const std::string name = std::string(setting::kShowColumnPrefix) + key;
    const int code = settings.SaveRegSetting(section::kSettings, name, mark);
    // Keeps the first failure only, and goes on so that the remaining columns are still saved.
    if (code != 0 && failure == 0) {
      failure = code;
      failedName = name;
    }
  }
  // Runs before the throw because the store's marks have already changed, and the task list must
  // match them even when a setting was not written.
  rebuildTaskColumns_();
  if (failure != 0) {
    throw AppError(
        failure, "frmOptions",
        "Cannot write the setting \"" + failedName + "\" (error " + std::to_string(failure) + ")");
  }
}

}  // namespace k5
