/*
 * Runs a modal form for choosing a device library and its sigrok settings, and hands back the
 * accepted fields or nothing. The constructor builds the two groups of widgets first and then lets
 * Fill() copy the request's fields into them. OK goes through TryApply(), which collects the
 * widgets' contents with Fields() and offers them to the request's Apply callback; a problem text
 * from there keeps the dialog open. RunQtDeviceSettingsDialog() turns the caller's loop by calling
 * step() until the dialog hides itself or ended() holds.
 */
#include "platform/qt/qt_device_dialog.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <functional>
#include <vector>

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }
std::string ToUtf8(const QString& text) { return text.toStdString(); }

class TDeviceDialog : public QDialog {
 public:
  TDeviceDialog(QWidget* owner, const TDeviceSettingsRequest& request) : QDialog(owner), FRequest(request) {
    setObjectName(QStringLiteral("DeviceSettingsDialog"));
    setWindowTitle(QStringLiteral("Device Library"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildLibraryGroup());
    layout->addWidget(BuildSigrokGroup());
    FProblem = new QLabel(this);
    FProblem->setObjectName(QStringLiteral("Problem"));
    FProblem->setWordWrap(true);
    FProblem->setStyleSheet(QStringLiteral("color: #b00000"));
    FProblem->hide();
    layout->addWidget(FProblem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { TryApply(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Comes after both Build methods, because it writes through the widget pointers they set;
    // until then those are null.
    Fill(request.Fields);
  }

  // Meaningful once the dialog was accepted; before that it returns default-constructed fields.
  const TDeviceSettingsFields& Applied() const { return FApplied; }

 private:
  QGroupBox* BuildLibraryGroup() {
    auto* group = new QGroupBox(QStringLiteral("Device library"), this);
    auto* layout = new QVBoxLayout(group);
    // The letter after & in a caption and the key argument must agree: the caption shows the
    // letter, AddKey() makes it work.
    FSimulator = AddRadio(*layout, QStringLiteral("&Simulator (built in)"), "Simulator", 'S');
    FSigrok = AddRadio(*layout, QStringLiteral("si&grok library (USB devices through libsigrok)"), "Sigrok", 'G');
    FFile = AddRadio(*layout, QStringLiteral("&Library file:"), "File", 'L');
    auto* row = new QHBoxLayout;
    FLibraryFile = new QLineEdit(group);
    FLibraryFile->setObjectName(QStringLiteral("LibraryFile"));
    FLibraryFile->setMinimumWidth(260);
    auto* browse = new QPushButton(QStringLiteral("&Browse…"), group);
    browse->setObjectName(QStringLiteral("Browse"));
    row->addWidget(FLibraryFile, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    AddKey('B', browse, [browse] { browse->click(); });
    // textEdited fires for typing but not for setText(), so Fill() can write a path here without
    // switching the choice to the library file.
    connect(FLibraryFile, &QLineEdit::textEdited, this, [this] { FFile->setChecked(true); });
    return group;
  }

  // The layout must already be installed on a widget, since that widget becomes the radio button's
  // parent. Objects are found by name, so name stays plain Latin-1.
  QRadioButton* AddRadio(QVBoxLayout& layout, const QString& caption, const char* name, char key) {
    auto* radio = new QRadioButton(caption, layout.parentWidget());
    radio->setObjectName(QString::fromLatin1(name));
    FLibraries.addButton(radio);
    layout.addWidget(radio);
    AddKey(key, radio, [radio] {
      radio->setFocus(Qt::ShortcutFocusReason);
      radio->setChecked(true);
    });
    return radio;
  }

  QGroupBox* BuildSigrokGroup() {
    auto* group = new QGroupBox(QStringLiteral("sigrok library"), this);
    auto* layout = new QVBoxLayout(group);
    FEnvironment = new QLabel(group);
    FEnvironment->setObjectName(QStringLiteral("Environment"));
    FEnvironment->setWordWrap(true);
    FEnvironment->setTextFormat(Qt::PlainText);
    layout->addWidget(FEnvironment);
    auto* form = new QFormLayout;
    FDrivers = AddField(*form, QStringLiteral("&Drivers:"), "Drivers", 'D');
    FDrivers->setPlaceholderText(QStringLiteral("every driver that needs no connection option"));
    FRate = AddField(*form, QStringLiteral("&Rate:"), "Rate", 'R');
    auto* channels = new QHBoxLayout;
    FChannel0 = new QLineEdit(group);
    FChannel0->setObjectName(QStringLiteral("Channel0"));
    FChannel1 = new QLineEdit(group);
    FChannel1->setObjectName(QStringLiteral("Channel1"));
    FChannel0->setPlaceholderText(QStringLiteral("first analog"));
    FChannel1->setPlaceholderText(QStringLiteral("second analog"));
    channels->addWidget(FChannel0);
    channels->addWidget(FChannel1);
    auto* channelsLabel = new QLabel(QStringLiteral("&Channels:"), group);
    channelsLabel->setBuddy(FChannel0);
    form->addRow(channelsLabel, channels);
    AddKey('C', FChannel0, [this] { FChannel0->setFocus(Qt::ShortcutFocusReason); });
    layout->addLayout(form);
    auto* hint = new QLabel(QStringLiteral("Drivers are separated by spaces, each with its options after \":\", as in "
                                           "demo:analog_channels=2 or fluke-dmm:conn=/dev/ttyUSB0. The rate is in "
                                           "records per second."),
                            group);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    // The fields that Fill() disables together when the environment's settings take over; a new
    // sigrok field belongs in this list too.
    FSigrokFields = {FDrivers, FRate, FChannel0, FChannel1};
    return group;
  }

  // The label and the edit start as children of the dialog; they move to the group box once the
  // form is added to its layout.
  QLineEdit* AddField(QFormLayout& form, const QString& caption, const char* name, char key) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    auto* label = new QLabel(caption, this);
    label->setBuddy(edit);
    form.addRow(label, edit);
    AddKey(key, edit, [edit] {
      edit->setFocus(Qt::ShortcutFocusReason);
      edit->selectAll();
    });
    return edit;
  }

  /// Alt+key: Qt's own mnemonics are off in this program.
  void AddKey(char key, QObject* receiver, std::function<void()> action) {
    // Qt's key codes for A to Z equal the upper-case ASCII codes, so key must be an upper-case
    // letter: 'S' gives Alt+S.
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | static_cast<Qt::Key>(key)), this);
    // The receiver is the connection's context: when it is destroyed the connection goes too, so
    // an action cannot run on a deleted widget it captured.
    connect(shortcut, &QShortcut::activated, receiver, std::move(action));
  }

  void Fill(const TDeviceSettingsFields& fields) {
    // Anything other than Sigrok or File selects the simulator, the same fallback that Fields()
    // uses.
    QRadioButton* library = fields.Library == TDeviceSettingsFields::Sigrok ? FSigrok
                            : fields.Library == TDeviceSettingsFields::File ? FFile
                                                                            : FSimulator;
    library->setChecked(true);
    FLibraryFile->setText(FromUtf8(fields.LibraryFile));
    FDrivers->setText(FromUtf8(fields.Drivers));
    FRate->setText(FromUtf8(fields.Rate));
    FChannel0->setText(FromUtf8(fields.Channel0));
    FChannel1->setText(FromUtf8(fields.Channel1));
    if (FRequest.SigrokEnvironment) {
      FEnvironment->setText(QStringLiteral("KELVUS_SIGROK is set, and its settings win over these:\n") +
                            FromUtf8(*FRequest.SigrokEnvironment));
      // Disabled fields keep the request's text, and Fields() still reads them, so pressing OK
      // passes the stored settings on instead of blanking them.
      for (QLineEdit* edit : FSigrokFields) edit->setEnabled(false);
    } else {
      FEnvironment->hide();
    }
    library->setFocus(Qt::OtherFocusReason);
  }

  TDeviceSettingsFields Fields() const {
    TDeviceSettingsFields fields;
    fields.Library = FSigrok->isChecked() ? TDeviceSettingsFields::Sigrok
                     : FFile->isChecked() ? TDeviceSettingsFields::File
                                          : TDeviceSettingsFields::Simulator;
    fields.LibraryFile = ToUtf8(FLibraryFile->text().trimmed());
    // simplified() also collapses white space inside the text, which suits a list separated by
    // spaces: "  demo   fluke-dmm " becomes "demo fluke-dmm". The other fields lose only their
    // outer blanks.
    fields.Drivers = ToUtf8(FDrivers->text().simplified());
    fields.Rate = ToUtf8(FRate->text().trimmed());
    fields.Channel0 = ToUtf8(FChannel0->text().trimmed());
    fields.Channel1 = ToUtf8(FChannel1->text().trimmed());
    return fields;
  }

  void Browse() {
    // Open, not exec(): the program's loop keeps serving its messages.
    auto* files = new QFileDialog(this, QStringLiteral("Choose a device library"), FLibraryFile->text(),
                                  QStringLiteral("Libraries (*.so*);;All files (*)"));
    files->setObjectName(QStringLiteral("LibraryFileDialog"));
    files->setFileMode(QFileDialog::ExistingFile);
    // open() returns at once, so the file dialog must free itself when it closes; as a child it
    // also goes if this dialog is destroyed first.
    files->setAttribute(Qt::WA_DeleteOnClose);
    connect(files, &QFileDialog::fileSelected, this, [this](const QString& file) {
      // setText() does not emit textEdited, so the File choice has to be checked explicitly on the
      // next line.
      FLibraryFile->setText(file);
      FFile->setChecked(true);
    });
    files->open();
  }

  void TryApply() {
    const TDeviceSettingsFields fields = Fields();
    // Apply is optional; without it the fields are accepted as entered. A returned text means
    // refusal: it is shown, and the operator can correct the fields and press OK again.
    if (FRequest.Apply) {
      if (auto problem = FRequest.Apply(fields)) {
        FProblem->setText(FromUtf8(*problem));
        FProblem->show();
        return;
      }
    }
    // Stored before accept(), which hides the dialog and so ends the waiting loop; a refused
    // attempt never reaches this line.
    FApplied = fields;
    accept();
  }

  // A reference, not a copy: the request must outlive the dialog, as TryApply() calls through it
  // later.
  const TDeviceSettingsRequest& FRequest;
  // Makes the radio buttons exclusive, so checking one unchecks the others; it does not own them.
  QButtonGroup FLibraries;
  QRadioButton* FSimulator = nullptr;
  QRadioButton* FSigrok = nullptr;
  QRadioButton* FFile = nullptr;
  QLineEdit* FLibraryFile = nullptr;
  QLabel* FEnvironment = nullptr;
  QLineEdit* FDrivers = nullptr;
  QLineEdit* FRate = nullptr;
  QLineEdit* FChannel0 = nullptr;
  QLineEdit* FChannel1 = nullptr;
  std::vector<QLineEdit*> FSigrokFields;
  QLabel* FProblem = nullptr;
  TDeviceSettingsFields FApplied;
};

}  // namespace

// step() has to process Qt's events, or the dialog can neither be drawn nor closed and the loop
// goes on until ended() holds.
std::optional<TDeviceSettingsFields> RunQtDeviceSettingsDialog(QWidget* owner, const TDeviceSettingsRequest& request,
                                                               const std::function<void()>& step,
                                                               const std::function<bool()>& ended) {
  TDeviceDialog dialog(owner, request);
  // Set before show(), since a change of modality has no effect on a window that is already
  // visible.
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  // Not exec(): its loop would leave the program's own messages waiting.
  while (dialog.isVisible() && !ended()) step();
  // Still visible here means that ended() stopped the loop; rejecting makes this count as a
  // cancel. Fields accepted during the last step are still returned, because accept() has already
  // hidden the dialog.
  if (dialog.isVisible()) dialog.reject();
  if (dialog.result() != QDialog::Accepted) return std::nullopt;
  // Returned by value, as the dialog holding the fields is destroyed on return.
  return dialog.Applied();
}
