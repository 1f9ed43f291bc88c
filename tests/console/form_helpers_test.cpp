/*
 * Checks the entries and selection of the CPU priority box, and that the form font reaches a child
 * label.
 */
#include "console/form_helpers.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace k5 {
namespace {

TEST(FormHelpers, CpuPriorityBoxOffersTheClassesAndSelectsNormal2) {
  QComboBox box;
  // Filling has to drop this entry, or the count would be 36.
  box.addItem("stale");
  FillCpuPriorityCombo(box, false);
  ASSERT_EQ(box.count(), 35);
  EXPECT_EQ(box.itemText(0), "Low 0");
  EXPECT_EQ(box.itemData(34).toString(), "P46");
  EXPECT_EQ(box.currentText(), "Normal 2");
  EXPECT_EQ(box.currentData().toString(), "P22");
  // Refilling with true adds seven entries at the end and keeps P22 selected.
  FillCpuPriorityCombo(box, true);
  ASSERT_EQ(box.count(), 42);
  EXPECT_EQ(box.itemData(41).toString(), "P56");
  EXPECT_EQ(box.currentData().toString(), "P22");
}

TEST(FormHelpers, FormFontReachesEveryControl) {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* label = new QLabel("x");
  QFont bold = label->font();
  // Family and size get replaced, but bold must survive.
  bold.setBold(true);
  bold.setPointSize(14);
  label->setFont(bold);
  layout->addWidget(label);
  ApplyFormFont(form);
  EXPECT_EQ(form.font().family(), "Tahoma");
  EXPECT_EQ(form.font().pointSize(), 8);
  EXPECT_EQ(label->font().family(), "Tahoma");
  EXPECT_EQ(label->font().pointSize(), 8);
  EXPECT_TRUE(label->font().bold());
}

}  // namespace
}  // namespace k5
