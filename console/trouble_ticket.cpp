/*
 * Collects a user's e-mail address, machine counts, operating systems and problem text, checks
 * them and turns them into a plain-text ticket for the clipboard or a file. The constructor places
 * the controls in twips and ends with Load, which sets the font, lets FitToTexts move and widen
 * things to suit it, and only then draws the separators from gridLines_, which those two steps
 * share. Command1_Click and Command3_Click both start from BuildTroubleTicket and stop when it
 * returns an empty string. Two local edit boxes restrict input while it is entered: CountBox
 * refuses typed characters, and LimitedTextEdit measures length as the finished ticket does, with
 * two characters to a line break.
 */
#include "console/trouble_ticket.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <system_error>

#include "console/etched_line.h"
#include "console/form_helpers.h"
#include "console/twips.h"
#include "console/window_utilities.h"
#include "core/console_view.h"
#include "core/startup/settings_keys.h"
#include "core/text/app_error.h"
#include "core/text/number_text.h"
#include "platform/atomic_file.h"

namespace k5 {

namespace {

// Separates the lines of the ticket and of the introduction; WriteTicketFile also puts one after
// the last ticket line.
constexpr std::string_view kCrLf = "\r\n";
constexpr int kEmailMaxLength = 500;
constexpr int kCountMaxLength = 4;
// Measured with each line break as CR LF, so a text full of breaks reaches the limit with fewer
// visible characters.
constexpr int kProblemMaxLength = 65535;
// The shortest address that passes is of the form "a@b".
constexpr int kEmailMinLength = 3;
constexpr int kProblemMinLength = 20;
// Sizes and positions from here on are twips. At 96 dots per inch a pixel is 15 twips, so a height
// of 315 gives 21 pixels and a width of 1095 gives 73.
constexpr int kTextHeight = 315;
constexpr int kCountWidth = 1095;
constexpr int kButtonTop = 5940;
constexpr int kButtonHeight = 375;
// The least room between a text and the control or line after it.
constexpr int kTextGap = 90;

// The size is passed along because a string_view need not end in a null character.
QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A count box: takes only the digits and Backspace as typed characters, selects its whole
// text on a click and is refilled with "0" when left empty.
class CountBox final : public QLineEdit {
 public:
  explicit CountBox(QWidget* parent) : QLineEdit(QStringLiteral("0"), parent) {
    setAlignment(Qt::AlignCenter);
    // Four digits keep a count between 0 and 9999.
    setMaxLength(kCountMaxLength);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Accepting the event ends its journey here; an ignored key would travel on to the form's
    // keyPressEvent.
    if (IsRefusedCharacter(*event)) {
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }

  // The base handler runs first because it places the cursor and would undo the selection. With
  // the whole text selected, the next digit replaces the "0" instead of being added to it.
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLineEdit::mouseReleaseEvent(event);
    selectAll();
  }

  void focusOutEvent(QFocusEvent* event) override {
    // Refilled before the base handler runs, so whatever that handler signals already finds a
    // number in the box. BuildTroubleTicket parses this text and counts on it not being empty.
    if (text().isEmpty()) setText(QStringLiteral("0"));
    QLineEdit::focusOutEvent(event);
  }

 private:
  // Tab and Delete carry a control code but move the focus or edit, as keys, not characters.
  static bool IsRefusedCharacter(const QKeyEvent& event) {
    const QString typed = event.text();
    // Arrows, Home, End and other keys without text pass through, so moving and selecting by
    // keyboard still work.
    if (typed.isEmpty()) return false;
    switch (event.key()) {
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      case Qt::Key_Delete:
        return false;
      default:
        break;
    }
    // A key event that delivers several characters at once is refused as a whole, even if they are
    // all digits.
    if (typed.size() != 1) return true;
    const char16_t c = typed.at(0).unicode();
    return !((c >= u'0' && c <= u'9') || c == u'\b');
  }
};

// A multi-line box whose limit holds for what the user types, pastes or drops; text that the
// program puts in stays whole. Line breaks count as two characters, CR and LF, as in the
// ticket.
class LimitedTextEdit final : public QPlainTextEdit {
 public:
  LimitedTextEdit(int maxLength, QWidget* parent) : QPlainTextEdit(parent), max_(maxLength) {
    // Tab is needed to leave the box by keyboard, so it cannot be typed into the text.
    setTabChangesFocus(true);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Keys that insert nothing are never held back, so a full box can still be edited and
    // shortened. With room for one more character a letter is taken, but Enter, which weighs two,
    // is refused.
    if (const QString typed = TypedText(*event); !typed.isEmpty() && WeightOf(typed) > Room()) {
      event->accept();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }

  void insertFromMimeData(const QMimeData* source) override {
    if (!source->hasText()) return;
    // Every kind of line break becomes the box's own, each weighing two.
    QString text = source->text();
    // CR LF must be replaced before the single CR; the other way round "a\r\nb" would become
    // "a\n\nb", with an extra empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Takes the longest beginning that fits and drops the rest. With room for 3, "ab\ncd" reaches
    // weights 1, 2 and 4, so the loop stops at the line break and "ab" goes in. When there is no
    // room, fits stays 0.
    const int room = Room();
    int weight = 0;
    qsizetype fits = 0;
    for (; fits < text.size(); ++fits) {
      weight += text.at(fits) == QLatin1Char('\n') ? 2 : 1;
      if (weight > room) break;
    }
    insertPlainText(text.left(fits));
  }

 private:
  // What the key would insert: a line break for Enter, else its printable text.
  static QString TypedText(const QKeyEvent& event) {
    // Enter needs its own case: its event text is a control character, which the test for
    // printable text below would treat as inserting nothing.
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
      return QStringLiteral("\n");
    }
    const QString typed = event.text();
    return !typed.isEmpty() && typed.at(0).isPrint() ? typed : QString();
  }

  // The length the text will have with CR LF breaks: "a\nb" has three characters and weighs 4.
  static int WeightOf(const QString& text) {
    return static_cast<int>(text.size() + text.count(QLatin1Char('\n')));
  }

  // What may still be typed in place of the selection.
  int Room() const {
    // The selection is left out because the new text replaces it, so a full box with 10 plain
    // characters selected has room for 10. The result is negative when the program has put in more
    // than the limit.
    const QString rest = toPlainText().remove(
        textCursor().selectionStart(), textCursor().selectionEnd() - textCursor().selectionStart());
    return max_ - WeightOf(rest);
  }

  int max_;
};

// The object name matters: FitToTexts finds labels by it. The size set here suits the font of the
// moment and is measured again once Load has applied the form's font.
QLabel* AddLabel(QWidget& form, const char* name, const QString& caption, int left, int top) {
  auto* label = new QLabel(caption, &form);
  label->setObjectName(QString::fromLatin1(name));
  MoveInTwips(*label, left, top);
  label->adjustSize();
  return label;
}

// The caption is more than decoration, since CollectCheckedOptions copies it into the ticket.
QCheckBox* AddCheck(QWidget& form, const QString& name, const char* caption, int left, int top) {
  auto* box = new QCheckBox(QString::fromLatin1(caption), &form);
  box->setObjectName(name);
  MoveInTwips(*box, left, top);
  box->adjustSize();
  return box;
}

QPushButton* AddButton(QWidget& form, const char* name, const char* caption, int left, int width) {
  auto* button = new QPushButton(QString::fromLatin1(caption), &form);
  button->setObjectName(QString::fromLatin1(name));
  // No button is the default: Enter presses only the button that has the focus.
  button->setAutoDefault(false);
  SetTwipsGeometry(*button, left, kButtonTop, width, kButtonHeight);
  return button;
}

}  // namespace

TroubleTicketForm::TroubleTicketForm(const SettingsStore& settings, MessageBoxes& messages,
                                     std::string& lastFolder, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      messages_(messages),
      lastFolder_(lastFolder),
      supportAddress_(ReadSetting(settings, setting::kSupportAddress)) {
  setWindowTitle(QStringLiteral("Keldroma Support"));
  SetFixedTwipsSize(*this, 9450, 6435);
  canvas_ = new LineCanvas(*this);

  Label1_ =
      AddLabel(*this, "Label1", QStringLiteral("Welcome to Keldroma Support page!"), 180, 150);
  Text4_ = new QPlainTextEdit(this);
  Text4_->setObjectName(QStringLiteral("Text4"));
  Text4_->setReadOnly(true);
  Text4_->setFocusPolicy(Qt::StrongFocus);
  Text4_->setTabChangesFocus(true);
  Text4_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SetTwipsGeometry(*Text4_, 293, 540, 8865, 1035);
  AddLabel(*this, "Label3", QStringLiteral("Please enter your e-mail:"), 180, 1860);
  Text1_ = new QLineEdit(this);
  Text1_->setObjectName(QStringLiteral("Text1"));
  Text1_->setMaxLength(kEmailMaxLength);
  SetTwipsGeometry(*Text1_, 2070, 1800, 7095, kTextHeight);
  Label5_ = AddLabel(*this, "Label5", QString(), 180, 2340);
  AddLabel(*this, "Label11", QStringLiteral("Computer Type"), 330, 2730);
  AddLabel(*this, "Label8", QStringLiteral("Number of existing"), 1710, 2730);
  AddLabel(*this, "Label9", QStringLiteral("Number of planned"), 3270, 2730);
  AddLabel(*this, "Label10", QStringLiteral("Windows Operating Systems"), 5880, 2730);
  AddLabel(*this, "Label6", QStringLiteral("Servers:"), 330, 3180);
  AddLabel(*this, "Label7", QStringLiteral("Workstations:"), 330, 3570);
  // The order is existing servers, planned servers, existing workstations, planned workstations.
  // BuildTroubleTicket relies on it: indexes 0 and 1 are the server row, 2 and 3 the workstation
  // row.
  constexpr std::array<std::array<int, 2>, 4> kCountPlaces = {
      {{1815, 3120}, {3390, 3120}, {1815, 3510}, {3390, 3510}}};
  for (size_t i = 0; i < Text2_.size(); ++i) {
    Text2_[i] = new CountBox(this);
    Text2_[i]->setObjectName(QStringLiteral("Text2(%1)").arg(i));
    SetTwipsGeometry(*Text2_[i], kCountPlaces[i][0], kCountPlaces[i][1], kCountWidth, kTextHeight);
  }
  // Captions and positions run parallel to Check1_ and must have an entry for each of its boxes,
  // as the loop is bounded by the array of boxes.
  constexpr std::array<const char*, 5> kServerSystems = {"2000", "XP", "NT 4.0", "2003", "Other"};
  constexpr std::array<int, 5> kServerLefts = {4830, 5610, 6255, 7185, 8400};
  for (size_t i = 0; i < Check1_.size(); ++i) {
    Check1_[i] = AddCheck(*this, QStringLiteral("Check1(%1)").arg(i), kServerSystems[i],
                          kServerLefts[i], 3165);
  }
  constexpr std::array<const char*, 6> kWorkstationSystems = {"2000", "XP", "NT 4.0",
                                                              "Me",   "98", "Other"};
  constexpr std::array<int, 6> kWorkstationLefts = {4830, 5610, 6255, 7185, 7830, 8400};
  for (size_t i = 0; i < Check2_.size(); ++i) {
    Check2_[i] = AddCheck(*this, QStringLiteral("Check2(%1)").arg(i), kWorkstationSystems[i],
                          kWorkstationLefts[i], 3555);
  }
  AddLabel(*this, "Label12", QStringLiteral("Please describe your problem or question:"), 180,
           4140);
  Text3_ = new LimitedTextEdit(kProblemMaxLength, this);
  Text3_->setObjectName(QStringLiteral("Text3"));
  Text3_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SetTwipsGeometry(*Text3_, 293, 4470, 8865, 1215);
  Command1_ = AddButton(*this, "Command1", "Send Trouble Ticket To Clipboard", 278, 3195);
  Command3_ = AddButton(*this, "Command3", "Copy Trouble Ticket To File", 3578, 3195);
  Command2_ = AddButton(*this, "Command2", "Close", 6878, 2295);
  connect(Command1_, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command3_, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(Command2_, &QPushButton::clicked, this, &QDialog::accept);

  // setTabOrder links one pair at a time, so the pairs must be set from front to back to form a
  // single chain. The introduction and the servers' "Other" box come last, after the buttons.
  const std::array<QWidget*, 21> tabOrder = {
      Text1_,     Text2_[0], Text2_[1],  Check1_[0], Check1_[1], Check1_[2], Check1_[3],
      Text2_[2],  Text2_[3], Check2_[0], Check2_[1], Check2_[2], Check2_[3], Check2_[4],
      Check2_[5], Text3_,    Command1_,  Command3_,  Command2_,  Text4_,     Check1_[4]};
  for (size_t i = 0; i + 1 < tabOrder.size(); ++i) setTabOrder(tabOrder[i], tabOrder[i + 1]);
  Text1_->setFocus();
  // Has to come last, because it measures and moves the controls created above.
  Load();
}

// The order matters: the font decides how wide the texts are, FitToTexts turns those widths into
// column positions, and DrawSeparators draws at these positions.
void TroubleTicketForm::Load() {
  ApplyFormFont(*this);
  // Copied from the label after the form's font is applied, so only the weight differs from the
  // other texts.
  QFont emphasised = Label1_->font();
  emphasised.setBold(true);
  Label1_->setFont(emphasised);
  // Set before FitToTexts, which sizes the label to its caption.
  Label5_->setText(QStringLiteral(
      "Please fill out our hardware questionary about your network or standalone computer:"));
  FitToTexts();
  DrawSeparators();
  FillIntroductionText();
}

// Works in whole pixels and goes through the columns from left to right, carrying along in shift
// how far the earlier ones have pushed the rest. Columns only widen, never shrink.
void TroubleTicketForm::FitToTexts() {
  const Twips twips = Twips::ForScreen(screen());
  const int gap = twips.ToPixelsX(kTextGap);
  for (QLabel* label : findChildren<QLabel*>()) label->adjustSize();
  for (QCheckBox* box : findChildren<QCheckBox*>()) box->adjustSize();
  // A name that matches no child gives null, and the results are used without a test, so the names
  // here must equal those given to AddLabel.
  const auto child = [this](const char* name) {
    return findChild<QWidget*>(QString::fromLatin1(name));
  };

  const QWidget& label3 = *child("Label3");
  // The e-mail box gives way on its left side only and keeps its right edge. QRect::right() is the
  // last pixel inside, x + width - 1, which is why 1 is added wherever a width or the next free
  // pixel is needed.
  const int boxRight = Text1_->geometry().right();
  const int boxLeft = std::max(Text1_->x(), label3.geometry().right() + 1 + gap);
  Text1_->setGeometry(boxLeft, Text1_->y(), boxRight - boxLeft + 1, Text1_->height());

  // Each column's texts, left to right; the check boxes stand in two rows.
  const std::array<std::vector<QWidget*>, 4> columns = {
      std::vector<QWidget*>{child("Label11"), child("Label6"), child("Label7")},
      std::vector<QWidget*>{child("Label8"), Text2_[0], Text2_[2]},
      std::vector<QWidget*>{child("Label9"), Text2_[1], Text2_[3]},
      std::vector<QWidget*>{child("Label10")}};
  // The last line follows the form's width, so its value is worked out here and not in the header.
  gridLines_.back() = canvas_->Width() - 300;
  std::array<int, 5> lines{};
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = twips.ToPixelsX(gridLines_[i]);
  // An example at 15 twips to the pixel, where the lines start at 13, 105, 210 and 315: if the
  // first column needs 112, shift becomes 7 and its right line moves to 112. The second column's
  // controls move by 7 and its line to 217; if they need only 215, the line stays there and shift
  // remains 7.
  int shift = 0;
  for (size_t column = 0; column < columns.size(); ++column) {
    int needed = 0;
    for (QWidget* widget : columns[column]) {
      widget->move(widget->x() + shift, widget->y());
      needed = std::max(needed, widget->geometry().right() + 1 + gap);
    }
    if (column + 1 == columns.size()) {
      // A box that would run into the one before it moves right of it.
      const auto place = [&](auto& boxes) {
        // The first free pixel after the previous box. Starting at 0, it leaves the first box of a
        // row at its own place plus shift. Both rows feed needed, so the wider one sets the
        // column's width.
        int right = 0;
        for (QCheckBox* box : boxes) {
          box->move(std::max(box->x() + shift, right + gap), box->y());
          right = box->geometry().right() + 1;
        }
        needed = std::max(needed, right + gap);
      };
      place(Check1_);
      place(Check2_);
    }
    // The line is first moved with its column, then pushed further only by what the column still
    // lacks.
    const int line = lines[column + 1] + shift;
    shift += std::max(0, needed - line);
    lines[column + 1] = line + std::max(0, needed - line);
  }
  // Written back even when nothing moved, so that the separators are drawn at the whole pixels
  // used above: 200 twips become 13 pixels and return as 195.
  for (size_t i = 0; i < lines.size(); ++i) {
    gridLines_[i] = static_cast<float>(twips.FromPixelsX(lines[i]));
  }
  if (shift == 0) return;
  // The form grows by what the columns took; what stands at its right edge moves along.
  setFixedSize(width() + shift, height());
  // The e-mail box's left edge was settled above, so here it only gains width on the right like
  // the two large boxes.
  for (QWidget* wide : {static_cast<QWidget*>(Text4_), static_cast<QWidget*>(Text1_),
                        static_cast<QWidget*>(Text3_)}) {
    wide->resize(wide->width() + shift, wide->height());
  }
  Command2_->move(Command2_->x() + shift, Command2_->y());
}

void TroubleTicketForm::DrawSeparators() {
  struct Separator {
    float x;
    float y;
    bool vertical;
    float length;
  };
  // W is the form's outer width; a length of 0 fits the separator to it.
  const float w = canvas_->Width();
  // Positions are twips. The vertical lines run 1200 down from 2670 and so end at 3870, on the
  // lowest horizontal line of the questionnaire; a change to one of these values has to be matched
  // in the others.
  const std::array<Separator, 13> separators = {{{100, 400, false, 0},
                                                 {100, 1660, false, 0},
                                                 {100, 2200, false, 0},
                                                 {100, 4030, false, 0},
                                                 {100, 5800, false, 0},
                                                 {200, 2670, false, 0},
                                                 {200, 2970, false, 0},
                                                 {200, 3870, false, 0},
                                                 {gridLines_[0], 2670, true, 1200},
                                                 {gridLines_[1], 2670, true, 1200},
                                                 {gridLines_[2], 2670, true, 1200},
                                                 {gridLines_[3], 2670, true, 1200},
                                                 {w - 300, 2685, true, 1200}}};
  // Each separator has its own object: a second InitK5Line on one would erase the first.
  for (const Separator& separator : separators) {
    K5Line line;
    line.InitK5Line(separator.x, separator.y, *canvas_, separator.vertical, true, separator.length);
  }
}

void TroubleTicketForm::FillIntroductionText() {
  const std::array<std::string_view, 7> lines = {
      "Dear Keldroma customer,",
      "",
      "We want Keldroma to serve your needs. Automating business functions is complex work, "
      "and it succeeds only when both of us cooperate; we made this trouble-ticket system to "
      "help with that.",
      "",
      "We are glad to help you plan what to buy and to use the components of the system. "
      "Please fill in the short hardware form below and describe your working environment and "
      "your business goals or the technical problem you have. Then copy the Trouble Ticket to "
      "the clipboard and paste it into an e-mail message, or save it to a file and send it as "
      "an attachment. We will answer you as soon as possible.",
      "",
      "Your Keldroma Development Team"};
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += kCrLf;
    text += lines[i];
  }
  Text4_->setPlainText(ToQString(text));
}

// Joins the captions of the ticked boxes in array order, for example "2000-XP-Other". An empty
// result means that none is ticked, which BuildTroubleTicket uses as its test.
std::string TroubleTicketForm::CollectCheckedOptions(int group) const {
  std::string options;
  const auto collect = [&options](const auto& boxes) {
    for (const QCheckBox* box : boxes) {
      if (!box->isChecked()) continue;
      if (!options.empty()) options += "-";
      options += box->text().toStdString();
    }
  };
  if (group == 1) {
    collect(Check1_);
  } else {
    collect(Check2_);
  }
  return options;
}

void TroubleTicketForm::Refuse(std::string_view message, QWidget& focus) {
  messages_.ShowMessage(message, MessageIcon::kExclamation);
  focus.setFocus();
}

// Checks the answers from the top of the form down and stops at the first gap. A finished ticket
// always holds its fixed lines, so an empty string can only mean that none was made.
std::string TroubleTicketForm::BuildTroubleTicket() {
  try {
    const QString email = Text1_->text();
    if (!email.contains(QLatin1Char('@')) || email.size() < kEmailMinLength) {
      Refuse("Please enter your e-mail where do you want to recive our reply.", *Text1_);
      return "";
    }
    std::array<int, 4> counts{};
    for (size_t i = 0; i < counts.size(); ++i) {
      // The numbers serve the checks only; the ticket quotes the boxes as typed, so "007" stays
      // "007". An AppError raised here ends in the handler below.
      counts[i] = ParseWhole<int>(Text2_[i]->text().toStdString());
    }
    if (counts[0] == 0 && counts[1] == 0 && counts[2] == 0 && counts[3] == 0) {
      Refuse("You have to enter at least one server or workstation.", *Text2_[2]);
      return "";
    }
    const std::string serverSystems = CollectCheckedOptions(1);
    const std::string workstationSystems = CollectCheckedOptions(2);
    // Systems are required only for a row with a count other than 0. Boxes ticked in a row of
    // zeros are still listed in the ticket.
    if ((counts[0] != 0 || counts[1] != 0) && serverSystems.empty()) {
      Refuse("You have to enter at least one operating system.", *Check1_[0]);
      return "";
    }
    if ((counts[2] != 0 || counts[3] != 0) && workstationSystems.empty()) {
      Refuse("You have to enter at least one operating system.", *Check2_[0]);
      return "";
    }
    // The box breaks lines at LF; the ticket and its length count CR LF.
    const QString problem =
        Text3_->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // Each line break counts as two here, so 18 letters and one break are just enough.
    if (problem.size() < kProblemMinLength) {
      Refuse("Please describe your problem.", *Text3_);
      return "";
    }
    // The support address must stay first, since both closing messages tell the user to find it
    // there. A hardware line gives existing, planned and systems, such as "Servers: 2, 0,
    // 2000-XP".
    const std::array<std::string, 9> lines = {
        supportAddress_,
        ">> Keldroma Trouble Ticket <<",
        email.toStdString(),
        std::string(kAppTitle),
        "Hardware:",
        "Servers: " + Text2_[0]->text().toStdString() + ", " + Text2_[1]->text().toStdString() +
            ", " + serverSystems,
        "Workstations: " + Text2_[2]->text().toStdString() + ", " +
            Text2_[3]->text().toStdString() + ", " + workstationSystems,
        problem.toStdString(),
        "<< Keldroma Trouble Ticket >>"};
    std::string ticket;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) ticket += kCrLf;
      ticket += lines[i];
    }
    return ticket;
  } catch (const AppError& error) {
    messages_.ShowMessage("There was an error creating Trouble Ticket.\n\n" + error.Description(),
                          MessageIcon::kNone);
    return "";
  }
}

void TroubleTicketForm::Command1_Click() {
  const std::string ticket = BuildTroubleTicket();
  if (ticket.empty()) return;
  QApplication::clipboard()->setText(ToQString(ticket));
  messages_.ShowMessage(
      "Your Trouble Ticket has been sent to clipboard.\n\nPlease do not change it and leave it "
      "as it is.\n\nPaste it to your e-mail message and send it to " +
          supportAddress_ +
          ".\nThe destination e-mail address is also in the first line of Trouble Ticket.",
      MessageIcon::kInformation);
  Command2_->setFocus();
}

void TroubleTicketForm::Command3_Click() {
  const std::string ticket = BuildTroubleTicket();
  if (ticket.empty()) return;
  // The ticket is built before this, so the dialog opens only for a complete form. A new file name
  // is allowed, and lastFolder_ is updated even when the user cancels.
  const std::string path =
      ShowFileDialog(lastFolder_, "Please select file name for your Trouble Ticket file",
                     "Trouble Ticket (*.txt)", 0, false, this);
  // An empty path means the dialog was cancelled and ends quietly; after a failed write
  // WriteTicketFile has already told the user.
  if (path.empty() || !WriteTicketFile(path, ticket)) return;
  messages_.ShowMessage(
      "Your Trouble Ticket has been copied to file: " + path +
          ".\n\nPlease do not change it and leave it as it is.\n\nAttach it to your e-mail "
          "message and send it to " +
          supportAddress_ +
          ".\nThe destination e-mail address is also in the first line of Trouble Ticket.",
      MessageIcon::kInformation);
  Command2_->setFocus();
}

bool TroubleTicketForm::WriteTicketFile(const std::string& path, const std::string& text) {
  // The result is 0 on success; any other value is read as an errno code to get the text for the
  // message.
  const int code = platform::WriteFileAtomically(path, text + std::string(kCrLf));
  if (code == 0) return true;
  messages_.ShowMessage("Cannot write your Trouble Ticket to file: " + path + "!\n\n" +
                            std::generic_category().message(code),
                        MessageIcon::kNone);
  return false;
}

// Sees the keys that the focused control did not take, so Enter in the problem box still breaks
// the line. Escape is swallowed because QDialog would close the form on it.
void TroubleTicketForm::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // On a check box or in the e-mail box the cast gives null, and Enter then does nothing.
      if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

}  // namespace k5
