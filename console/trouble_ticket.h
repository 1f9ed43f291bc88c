#pragma once

#include <QDialog>
#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace k5 {

class LineCanvas;
class MessageBoxes;
class SettingsStore;

// The trouble-ticket form: the user's address, a short hardware questionnaire and the
// problem, checked and built into a ticket that goes to the clipboard or to a file for the
// user to send to the support address. Neither Enter nor Escape closes it; Enter only
// presses the button that has the focus.
class TroubleTicketForm final : public QDialog {
 public:
  // `lastFolder` is the folder the program's file dialogs share while it runs.
  TroubleTicketForm(const SettingsStore& settings, MessageBoxes& messages, std::string& lastFolder,
                    QWidget* owner = nullptr);

  // The ticket, CRLF between its lines and none after the last; "" after a message naming
  // the first answer that is missing.
  std::string BuildTroubleTicket();
  // The ticket to the clipboard, without a final line break.
  void Command1_Click();
  // The ticket to a file the user chooses, with a final CRLF.
  void Command3_Click();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Load();
  // Gives every text the room it needs in the font the form got: the e-mail box starts after
  // its label, and the questionnaire's columns widen for their headings and boxes, the form
  // growing with them.
  void FitToTexts();
  void DrawSeparators();
  void FillIntroductionText();
  // 1 the server row, any other value the workstation row.
  std::string CollectCheckedOptions(int group) const;
  bool WriteTicketFile(const std::string& path, const std::string& text);
  // Shows the message and moves the focus to the control that needs an answer.
  void Refuse(std::string_view message, QWidget& focus);

  MessageBoxes& messages_;
  std::string& lastFolder_;
  const std::string supportAddress_;
  LineCanvas* canvas_;
  // The questionnaire's column lines, twips from the left; the last stands 300 twips inside
  // the form's right edge.
  std::array<float, 5> gridLines_{200, 1575, 3150, 4730, 0};
  QLabel* Label1_;
  QLabel* Label5_;
  QPlainTextEdit* Text4_;
  QLineEdit* Text1_;
  std::array<QLineEdit*, 4> Text2_{};
  std::array<QCheckBox*, 5> Check1_{};
  std::array<QCheckBox*, 6> Check2_{};
  QPlainTextEdit* Text3_;
  QPushButton* Command1_;
  QPushButton* Command3_;
  QPushButton* Command2_;
};

}  // namespace k5
