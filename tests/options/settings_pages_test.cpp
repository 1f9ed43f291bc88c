/*
 * Opens the options dialog on a prepared settings store, works its controls by object name, saves,
 * and compares what reached the settings, the logon and autostart entries, the files and the
 * message list. The parameterised suites cover the round trip of stored values, a save that stops
 * at a list without a selection, and a failing autostart entry. The other tests use the shared
 * fixture directly for single rules. Several of them depend on the order in which the save writes
 * its settings: what comes before a failure is stored, and what comes after it is not.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/ciphers/block_cipher.h"
#include "core/ciphers/cipher_keys.h"
#include "core/startup/settings_keys.h"
#include "core/text/hex_text.h"
#include "options/number_box.h"
#include "tests/options/options_fixture.h"
#include "tests/support/file_text.h"

namespace k5::test {
namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// One round trip: the settings present before the dialog opens, and what must be there after a
// save with no control touched.
struct LoadSaveCase {
  const char* name;
  Values stored;
  // Settings to compare afterwards. It may name settings that were not in the stored list, which
  // is how defaults are checked.
  Values written;
};

// Takes its fixture from OptionsTest and adds only the parameter, so OptionsTest itself stays
// usable for the plain tests below.
class SettingsPagesTest : public OptionsTest, public ::testing::WithParamInterface<LoadSaveCase> {};

TEST_P(SettingsPagesTest, SavesWhatItLoaded) {
  for (const auto& [name, value] : GetParam().stored) {
    settings->Set(section::kServerSettings, name, value);
  }
  // The settings must be in place before this call, because the controls take their values while
  // the dialog opens.
  auto dialog = OpenDialog();
  EXPECT_TRUE(dialog->SaveOptions());
  for (const auto& [name, value] : GetParam().written) {
    EXPECT_EQ(Stored(name), value) << name;
  }
  EXPECT_TRUE(console.messages.empty());
}

// Serves as both input and expected output, so each value must come through loading and saving
// unchanged. Each also differs from the default in the case "NothingStored" below, for example
// BufH 120 against 800, so a value that was not loaded shows up as a mismatch. Max Run Jobs and
// the logon settings are left out, since the save replaces what is stored for them.
const Values kEveryValueChanged = {
    {"QWP", "P41"},      {"SBS", "65536"},   {"BufH", "120"},        {"BufW", "90"},
    {"JQPL", "1"},       {"JQPN", "2"},      {"JQPH", "3"},          {"JQPIE", "4"},
    {"MSFS", "2097151"}, {"MLS", "80"},      {"ConsMode", "0"},      {"StartServ", "1"},
    {"StartQ", "0"},     {"CLF", "0"},       {"TIQH", "12"},         {"TIQM", "30"},
    {"DiagC", "60000"},  {"CSEnabled", "0"}, {"CSTimeDelay", "1400"}};

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores only. DiagC is stored in milliseconds and edited in seconds: 2500 loads as 2.5,
// is saved as 2 and so is written as 2000.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsPagesTest,
    ::testing::Values(
        LoadSaveCase{
            "NothingStored",
            {},
            {{"QWP", "P22"},    {"SBS", "2048"},    {"Max Run Jobs", "1"}, {"BufH", "800"},
             {"BufW", "600"},   {"JQPL", "100"},    {"JQPN", "200"},       {"JQPH", "300"},
             {"JQPIE", "500"},  {"MSFS", "1000"},   {"MLS", "256"},        {"ConsMode", "7"},
             {"ALOUser", ""},   {"ALODomain", ""},  {"LogonEn", "0"},      {"StartServ", "0"},
             {"StartQ", "1"},   {"CLF", "10"},      {"TIQH", "1"},         {"TIQM", "0"},
             {"DiagC", "5000"}, {"CSEnabled", "1"}, {"CSTimeDelay", "200"}}},
        LoadSaveCase{"EveryValueChanged", kEveryValueChanged, kEveryValueChanged},
        // A priority the list does not offer saves as the default; a diagnostic interval of
        // 2.5 seconds saves rounded to the even 2; a stored logon user is never shown.
        LoadSaveCase{"ValuesTheDialogCorrects",
                     {{"QWP", "P52"},
                      {"DiagC", "2500"},
                      {"ALOUser", "root"},
                      {"LogonEn", "1"},
                      {"Max Run Jobs", "4"}},
                     {{"QWP", "P22"},
                      {"DiagC", "2000"},
                      {"ALOUser", ""},
                      {"LogonEn", "0"},
                      {"Max Run Jobs", "1"}}}),
    [](const auto& param) { return std::string(param.param.name); });

// Looks at the controls before any save. The interval still reads 2.5 here, so the rounding
// belongs to saving, whereas the unknown priority P52 has already been replaced by P22 on loading.
TEST_F(OptionsTest, ShowsTheStoredValuesInTheirBoxes) {
  settings->Set(section::kServerSettings, "DiagC", "2500");
  settings->Set(section::kServerSettings, "ConsMode", "0");
  settings->Set(section::kServerSettings, "QWP", "P52");
  auto dialog = OpenDialog();
  EXPECT_EQ(Find<QLineEdit>(*dialog, "Text2").text(), "2.5");
  EXPECT_EQ(Find<QComboBox>(*dialog, "ImageCombo3").currentText(), "Hide");
  EXPECT_EQ(Find<QComboBox>(*dialog, "ImageCombo1").currentData().toString(), "P22");
  EXPECT_EQ(Find<QLineEdit>(*dialog, "FS1").text(), "1000");
  EXPECT_EQ(Find<QSpinBox>(*dialog, "Text1").text(), "1");
  // The limit is shown but cannot be edited, which fits the save writing 1 whatever was stored.
  EXPECT_FALSE(Find<QSpinBox>(*dialog, "Text1").isEnabled());
}

TEST_F(OptionsTest, EnciphersTheSecurityGroupsAndTheEmptyLogonPassword) {
  auto dialog = OpenDialog();
  ASSERT_TRUE(dialog->SaveOptions());
  // The stored text is hexadecimal over enciphered bytes, so it is turned back in two steps, with
  // the built-in keys. A change to the keys or the cipher used for saving makes these comparisons
  // fail.
  const CipherKeys keys = CipherKeys::BuiltIn();
  const auto decipher = [&](std::string_view name) {
    return CryptString(FromHexString(Stored(name)), "D", keys.blockKey, keys.blockPermutation,
                       server->random());
  };
  EXPECT_EQ(decipher("ServAdm"), "Administrators");
  EXPECT_EQ(decipher("ServUsers"), "Users");
  // An empty password must still be written as an enciphered value. This line tells that apart
  // from a setting that was not written at all, before the deciphered text is compared with "".
  EXPECT_NE(Stored("ALOP"), "<none>");
  EXPECT_EQ(decipher("ALOP"), "");
}

TEST_F(OptionsTest, SwitchesAutomaticLogonOffAndKeepsTheAutostartEntryInLine) {
  auto dialog = OpenDialog();
  for (const char* name : {"txtU", "txtP", "txtCP", "txtD"}) {
    EXPECT_TRUE(Find<QLineEdit>(*dialog, name).text().isEmpty()) << name;
    EXPECT_FALSE(Find<QLineEdit>(*dialog, name).isEnabled()) << name;
  }
  EXPECT_FALSE(Find<QCheckBox>(*dialog, "LogOnC").isEnabled());
  // Check2 governs only the autostart entry. Automatic logon must stay "0" with empty names and
  // password even while the box is ticked.
  Find<QCheckBox>(*dialog, "Check2").setChecked(true);
  ASSERT_TRUE(dialog->SaveOptions());
  EXPECT_EQ(platform.logon.values.at("AutoAdminLogon"), "0");
  EXPECT_EQ(platform.logon.values.at("DefaultUserName"), "");
  EXPECT_EQ(platform.logon.values.at("DefaultDomainName"), "");
  EXPECT_EQ(platform.logon.values.at("DefaultPassword"), "");
  Find<QCheckBox>(*dialog, "Check2").setChecked(false);
  ASSERT_TRUE(dialog->SaveOptions());
  // The fake platform records the changes in order: the save with the box ticked writes the entry,
  // and the one with it cleared deletes it.
  EXPECT_EQ(platform.autostart, (std::vector<std::string>{"write /opt/keldroma/K5Serv", "delete"}));
}

TEST_F(OptionsTest, SetsTheRunningTaskLimitToOne) {
  // Starts from 3 so that the 1 read afterwards must come from the save and not from an untouched
  // initial value.
  server->jobSlots().SetMaxRunJobs(3);
  auto dialog = OpenDialog();
  ASSERT_TRUE(dialog->SaveOptions());
  EXPECT_EQ(server->jobSlots().MaxRunJobs(), 1);
}

TEST_F(OptionsTest, DisablesTheDelayWithTheCaptureButStillSavesIt) {
  auto dialog = OpenDialog();
  auto& capture = Find<QCheckBox>(*dialog, "chkCaptureScreen");
  auto& delay = Find<NumberBox>(*dialog, "txtTimeDelay");
  capture.setChecked(false);
  EXPECT_FALSE(delay.isEnabled());
  EXPECT_FALSE(Find<QLabel>(*dialog, "Label36").isEnabled());
  // A disabled box still accepts text set by code. The 600 shows that the save reads the box
  // itself and does not skip it or fall back to the default of 200.
  delay.setText("600");
  ASSERT_TRUE(dialog->SaveOptions());
  EXPECT_EQ(Stored("CSEnabled"), "0");
  EXPECT_EQ(Stored("CSTimeDelay"), "600");
  capture.setChecked(true);
  EXPECT_TRUE(delay.isEnabled());
}

// Ties a box, by its object name, to the setting it is saved under and to the value expected when
// it was left empty.
struct FillInCase {
  const char* box;
  const char* setting;
  const char* written;
};

// Each box emptied and saved without leaving it takes its fill-in, not "".
TEST_F(OptionsTest, SavesEachEmptiedBoxAsItsFillIn) {
  // The fill-in is not always the default used when nothing is stored: JQPL defaults to 100 but
  // fills in as 0, CLF defaults to 10 but fills in as 1, and TIQH goes from 1 to 0. BufH is the
  // same in both, 800.
  const FillInCase cases[] = {
      {"Buffer0", "BufH", "800"}, {"Buffer1", "BufW", "600"},
      {"FS1", "MSFS", "1000"},    {"FS2", "MLS", "256"},
      {"JQP0", "JQPL", "0"},      {"JQP1", "JQPN", "0"},
      {"JQP2", "JQPH", "0"},      {"JQP3", "JQPIE", "0"},
      {"Misc0", "CLF", "1"},      {"Misc1", "TIQH", "0"},
      {"Misc2", "TIQM", "0"},     {"txtTimeDelay", "CSTimeDelay", "200"},
  };
  auto dialog = OpenDialog();
  // Setting the text moves no focus, so a fill-in that happens when a box is left does not run
  // here, and the save has to supply the value.
  for (const FillInCase& c : cases) Find<NumberBox>(*dialog, c.box).setText("");
  ASSERT_TRUE(dialog->SaveOptions());
  for (const FillInCase& c : cases) EXPECT_EQ(Stored(c.setting), c.written) << c.box;
}

TEST_F(OptionsTest, EnterInAnEmptiedBoxFillsItInAndPressesOk) {
  auto dialog = OpenDialog();
  auto& height = Find<NumberBox>(*dialog, "Buffer0");
  height.setFocus();
  height.setText("");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // The key goes straight to the box, which must fill itself in before OK is pressed, or the save
  // would read an empty height. Processing events afterwards lets queued work finish before the
  // checks.
  QApplication::sendEvent(&height, &enter);
  QApplication::processEvents();
  EXPECT_EQ(Stored("BufH"), "800");
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(OptionsTest, RefillsABoxTheOperatorLeavesEmpty) {
  auto dialog = OpenDialog();
  auto& width = Find<NumberBox>(*dialog, "Buffer1");
  auto& folders = Find<NumberBox>(*dialog, "Misc0");
  width.setFocus();
  width.setText("");
  // Moving the focus away is what makes the emptied box refill. The same is done for Misc0 further
  // down, where giving the focus back to Buffer1 is the step that leaves it.
  Find<NumberBox>(*dialog, "Buffer0").setFocus();
  folders.setFocus();
  folders.setText("");
  width.setFocus();
  QApplication::processEvents();
  EXPECT_EQ(width.text(), "600");
  EXPECT_EQ(folders.text(), "1");
}

// The interval starts at 5, the default of 5000 milliseconds, and one step up gives 10. At 995 a
// step up changes nothing, and at 5 a step down changes nothing. The box is read-only to the
// operator, but setText still works on it, which lets the test jump to the bounds.
TEST_F(OptionsTest, StepsTheDiagnosticIntervalWithinItsBounds) {
  auto dialog = OpenDialog();
  auto& interval = Find<NumberBox>(*dialog, "Text2");
  EXPECT_TRUE(interval.isReadOnly());
  QAction* up = interval.findChild<QAction*>("up");
  QAction* down = interval.findChild<QAction*>("down");
  // Both actions are looked up by object name, and a failed lookup gives null, so the test must
  // end here before triggering one.
  ASSERT_TRUE(up && down);
  up->trigger();
  EXPECT_EQ(interval.text(), "10");
  interval.setText("995");
  up->trigger();
  EXPECT_EQ(interval.text(), "995");
  interval.setText("5");
  down->trigger();
  EXPECT_EQ(interval.text(), "5");
}

// A setting with a value its list does not offer, and the settings that show how far the save
// came: those already stored when it stopped, and those it must not have reached.
struct StopCase {
  const char* setting;
  const char* value;
  std::vector<const char*> written;
  std::vector<const char*> notWritten;
};

class SaveStopTest : public OptionsTest, public ::testing::WithParamInterface<StopCase> {};

// A stored value that fits no item of its list leaves the list without a selection, and the
// save stops there with the steps before it done.
TEST_P(SaveStopTest, StopsAtAListWithoutSelection) {
  settings->Set(section::kServerSettings, GetParam().setting, GetParam().value);
  auto dialog = OpenDialog();
  Click(*dialog, "cmdOK");
  EXPECT_TRUE(dialog->isVisible());
  // Ends the test when there is no message, because the next lines read the first one.
  ASSERT_EQ(console.messages.size(), 1u);
  // Searching backwards from position 0 can only match at the very start, so this checks the
  // prefix and leaves the rest of the text open.
  EXPECT_EQ(console.messages[0].text.rfind("Error: Cannot Save Settings!\n\n", 0), 0u);
  EXPECT_EQ(console.messages[0].icon, MessageIcon::kExclamation);
  // The value that fits no item must survive, not be replaced by an empty text or a default.
  EXPECT_EQ(Stored(GetParam().setting), GetParam().value);
  for (const char* name : GetParam().written) EXPECT_NE(Stored(name), "<none>") << name;
  for (const char* name : GetParam().notWritten) EXPECT_EQ(Stored(name), "<none>") << name;
  // The classes file and the rebuild of the columns come after the lists in the save, so neither
  // may have happened.
  EXPECT_FALSE(std::filesystem::exists(ClassesPath()));
  EXPECT_EQ(columnRebuilds, 0);
}

// The two cases stop at different depths. SBS fails right after QWP, before Max Run Jobs, while
// ConsMode fails later, with SBS and the buffer, priority and file sizes already stored. The
// setting serves as the test name, so one with spaces in it could not be used here.
INSTANTIATE_TEST_SUITE_P(
    Lists, SaveStopTest,
    ::testing::Values(StopCase{"ConsMode",
                               "5",
                               {"QWP", "SBS", "Max Run Jobs", "BufW", "JQPIE", "MSFS", "MLS"},
                               {"ServAdm", "StartQ"}},
                      StopCase{"SBS", "3000", {"QWP"}, {"Max Run Jobs", "BufH", "ConsMode"}}),
    [](const auto& param) { return std::string(param.param.setting); });

TEST_F(OptionsTest, ReportsAFailedSettingsWrite) {
  auto dialog = OpenDialog();
  // Switched on after the dialog has opened, so only the save meets the error. QWP is the first
  // setting written, and the single message shows that the save gives up there and does not report
  // each later setting.
  settings->FailWritesWith(5);
  EXPECT_FALSE(dialog->SaveOptions());
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{"Error: Cannot Save Settings!\n\n"
                                      "Cannot write the setting \"QWP\" (error 5)"}));
  EXPECT_FALSE(std::filesystem::exists(NonWorkPath()));
}

// One attempt to change the autostart entry. An empty message list also stands for a save that
// returns true.
struct AutostartCase {
  const char* name;
  bool startServer;
  int error;  // what changing the entry answers
  std::vector<std::string> messages;
  std::string stored;  // StartServ afterwards
};

class AutostartEntryTest : public OptionsTest,
                           public ::testing::WithParamInterface<AutostartCase> {};

// An entry that could not be changed is reported as any failed write, and StartServ keeps its
// old value; deleting an entry that is not there is no failure.
TEST_P(AutostartEntryTest, AnEntryThatCouldNotBeChangedIsReported) {
  platform.autostartError = GetParam().error;
  auto dialog = OpenDialog();
  Find<QCheckBox>(*dialog, "Check2").setChecked(GetParam().startServer);
  EXPECT_EQ(dialog->SaveOptions(), GetParam().messages.empty());
  EXPECT_EQ(MessageTexts(), GetParam().messages);
  EXPECT_EQ(Stored("StartServ"), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AutostartEntryTest,
    ::testing::Values(
        AutostartCase{"WriteFails",
                      true,
                      EACCES,
                      {"Error: Cannot Save Settings!\n\n"
                       "Cannot write the start-at-logon entry (error 13)"},
                      "<none>"},
        AutostartCase{"DeleteFails",
                      false,
                      EROFS,
                      {"Error: Cannot Save Settings!\n\n"
                       "Cannot delete the start-at-logon entry (error 30)"},
                      "<none>"},
        AutostartCase{"NothingToDelete", false, ENOENT, {}, "0"}),
    [](const auto& param) { return std::string(param.param.name); });

// The two entries differ only in the case of one letter, so the comparison must respect case.
// Unlike a failed write, the mismatch does not stop the save: the later settings, both files and
// the column rebuild are done, ALOP alone is left out, and the dialog stays open for another try.
TEST_F(OptionsTest, DifferentPasswordsSaveAllButThePassword) {
  auto dialog = OpenDialog();
  Find<QLineEdit>(*dialog, "txtP").setText("secret");
  Find<QLineEdit>(*dialog, "txtCP").setText("Secret");
  Click(*dialog, "cmdOK");
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_EQ(console.messages[0].text, "Invalid Logon Passsword. Please retry.");
  EXPECT_EQ(console.messages[0].icon, MessageIcon::kExclamation);
  EXPECT_EQ(console.messages[0].title, kAppTitle);
  EXPECT_EQ(Stored("ALOP"), "<none>");
  EXPECT_EQ(Stored("StartQ"), "1");
  EXPECT_EQ(Stored("CSTimeDelay"), "200");
  EXPECT_TRUE(std::filesystem::exists(NonWorkPath()));
  EXPECT_TRUE(std::filesystem::exists(ClassesPath()));
  EXPECT_EQ(columnRebuilds, 1);
}

TEST_F(OptionsTest, ApplyKeepsTheDialogOpenAndCancelDoesNotUndoIt) {
  auto dialog = OpenDialog();
  Find<NumberBox>(*dialog, "Buffer0").setText("321");
  Click(*dialog, "cmdApply");
  EXPECT_TRUE(dialog->isVisible());
  // Typed after Apply and then cancelled, so it must be lost, while the 321 that was already
  // written stays.
  Find<NumberBox>(*dialog, "Buffer0").setText("999");
  Click(*dialog, "cmdCancel");
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(Stored("BufH"), "321");
}

TEST_F(OptionsTest, ShowsSixPagesInOrderAndCtrlTabWrapsAround) {
  auto dialog = OpenDialog();
  auto& tabs = Find<QTabWidget>(*dialog, "tbsOptions");
  std::vector<std::string> captions;
  for (int i = 0; i < tabs.count(); ++i) captions.push_back(tabs.tabText(i).toStdString());
  EXPECT_EQ(captions, (std::vector<std::string>{"General", "Columns", "Non-working days",
                                                "Auto Logon", "Misc", "Classes"}));
  EXPECT_EQ(tabs.tabToolTip(0), "General Options");
  // Starts on the last page, so the first Ctrl+Tab has to wrap from index 5 to 0 and the second is
  // an ordinary step to 1. Both keys are sent to a control on the page, not to the tab widget, as
  // they would arrive with the focus there.
  tabs.setCurrentIndex(5);
  QWidget& focus = Find<QWidget>(*dialog, "TxTC0");
  QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
  QApplication::sendEvent(&focus, &ctrlTab);
  EXPECT_EQ(tabs.currentIndex(), 0);
  QApplication::sendEvent(&Find<QWidget>(*dialog, "Buffer0"), &ctrlTab);
  EXPECT_EQ(tabs.currentIndex(), 1);
}

TEST_F(OptionsTest, OpensHelpAtTheSelectedPagesKeyword) {
  // The help file has to exist, or the dialog shows a message and opens nothing, as the last test
  // shows.
  WriteFileBytes(server->startup().helpFile, "help");
  auto dialog = OpenDialog();
  auto& tabs = Find<QTabWidget>(*dialog, "tbsOptions");
  tabs.setCurrentIndex(4);
  Click(*dialog, "cmdHelp");
  tabs.setCurrentIndex(2);
  Click(*dialog, "cmdHelp");
  ASSERT_EQ(helpOpened.size(), 2u);
  // The page is chosen by the fragment of the address, while the file part stays the same for both
  // pages.
  EXPECT_EQ(helpOpened[0].toLocalFile().toStdString(), server->startup().helpFile);
  EXPECT_EQ(helpOpened[0].fragment(), "Keldroma Server Miscellaneous Options");
  EXPECT_EQ(helpOpened[1].fragment(), "Keldroma Server Non-Working Days");
  EXPECT_TRUE(console.messages.empty());
}

// F1 wherever the focus is on a page opens that page's topic, as the Help button does.
TEST_F(OptionsTest, F1OpensTheHelpOfThePageItIsPressedOn) {
  WriteFileBytes(server->startup().helpFile, "help");
  // The last page appears twice, to cover an entry box and one of its pictures alike.
  const struct {
    int page;
    const char* control;
    const char* keyword;
  } cases[] = {
      {0, "Buffer0", "Keldroma Server General Options"},
      {1, "Check1_1", "Keldroma Server Column Options"},
      {2, "MonthView1", "Keldroma Server Non-Working Days"},
      {3, "Check2", "Server Auto Logon"},
      {4, "Misc0", "Keldroma Server Miscellaneous Options"},
      {5, "TxTC0", "Task Queue Classes"},
      {5, "Picture1_5", "Task Queue Classes"},
  };
  auto dialog = OpenDialog();
  auto& tabs = Find<QTabWidget>(*dialog, "tbsOptions");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    // Emptied in each round, so the size check below counts only the opening caused by this key
    // press.
    helpOpened.clear();
    tabs.setCurrentIndex(c.page);
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&Find<QWidget>(*dialog, c.control), &f1);
    ASSERT_EQ(helpOpened.size(), 1u);
    EXPECT_EQ(helpOpened[0].toLocalFile().toStdString(), server->startup().helpFile);
    EXPECT_EQ(helpOpened[0].fragment(), c.keyword);
  }
  EXPECT_TRUE(console.messages.empty());

  // With the file gone, F1 must give the same message as the Help button. The existence of the
  // file is therefore looked at on each request and not once when the dialog opens.
  std::filesystem::remove(server->startup().helpFile);
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(&Find<QWidget>(*dialog, "Misc0"), &f1);
  EXPECT_EQ(MessageTexts(),
            std::vector<std::string>{
                "Unable to display Help Contents. There is no Help associated with this project."});
}

// Does not create the help file, so the button has nothing to open and must say so once, as
// information and not as a warning.
TEST_F(OptionsTest, SaysSoWhenThereIsNoHelp) {
  auto dialog = OpenDialog();
  Click(*dialog, "cmdHelp");
  EXPECT_TRUE(helpOpened.empty());
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_EQ(console.messages[0].text,
            "Unable to display Help Contents. There is no Help associated with this project.");
  EXPECT_EQ(console.messages[0].icon, MessageIcon::kInformation);
  EXPECT_EQ(console.messages[0].title, "Options");
}

}  // namespace
}  // namespace k5::test
