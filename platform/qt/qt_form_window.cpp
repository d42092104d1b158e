#include "platform/qt/qt_form_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "platform/framework/application.h"
#include "platform/framework/extctrls.h"
#include "platform/framework/forms.h"
#include "platform/framework/operator_input.h"
#include "platform/framework/stdctrls.h"
#include "platform/os/text.h"
#include "platform/qt/qt_style.h"
#include "platform/qt/qt_widgets.h"
#include "platform/qt/window_area.h"

namespace {

/// Drop-down list entries of the model's item height.
class TItemHeightDelegate : public QStyledItemDelegate {
 public:
  TItemHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), FHeight(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), FHeight};
  }

 private:
  int FHeight;
};

/// Raises a counter for the lifetime of the guard.
class TCounting {
 public:
  explicit TCounting(int& counter) : FCounter(counter) { ++FCounter; }
  ~TCounting() { --FCounter; }
  TCounting(const TCounting&) = delete;
  TCounting& operator=(const TCounting&) = delete;

 private:
  int& FCounter;
};

/// The model's memo text of what the widget shows (lines joined by CR LF).
std::string MemoTextOf(const QPlainTextEdit& memo) {
  const std::string text = ToModelText(memo.toPlainText());
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

/// The letter of an Alt+key press as the model's 8-bit text, or 0.
char AcceleratorLetter(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<char>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<char>('0' + (key - Qt::Key_0));
  // Latin-1 letters have key codes equal to their upper-case code points.
  if (key >= 0xC0 && key <= 0xFF) {
    const std::string letter = Utf8ToCp1252(QString(QChar(key)).toStdString());
    return letter.size() == 1 ? letter[0] : 0;
  }
  return 0;
}

}  // namespace

TQtFormWindow* QtWindowOf(const TForm& form) { return dynamic_cast<TQtFormWindow*>(form.Observer()); }

TQtFormWindow::TQtFormWindow(TForm& form) : QWidget(nullptr), FForm(&form) {
  TCounting applying(FApplying);
  setObjectName(QString::fromStdString(form.Name()));
  setAutoFillBackground(true);
  Watch(this, form);
  ApplyFormAppearance();
  setWindowTitle(FromModelText(form.Caption()));
  setEnabled(form.Enabled());
  if (!form.Menu().empty()) BuildMenuBar();
  ApplyFormBounds();
  BuildChildren(form, ClientWidget());
  form.SetObserver(this);
}

void TQtFormWindow::BuildMenuBar() {
  FMenuBar = new QMenuBar(this);
  FMenuBar->setObjectName(QStringLiteral("MenuBar"));
  for (const TMenu& menu : FForm->Menu()) {
    QMenu* submenu = FMenuBar->addMenu(FromModelText(menu.Caption));
    for (const TMenuItem& item : menu.Items) {
      QAction* action = submenu->addAction(FromModelText(item.Caption));
      action->setObjectName(QString::fromStdString(item.Name));
      if (!item.ShortCut.empty()) {
        action->setShortcut(QKeySequence(QString::fromStdString(item.ShortCut), QKeySequence::PortableText));
        // From the chart and the run windows too.
        action->setShortcutContext(Qt::ApplicationShortcut);
      }
      connect(action, &QAction::triggered, this,
              [this, name = item.Name] { Input([&name](TForm& form) { OperatorChooseMenuItem(form, name); }); });
    }
  }
  // The client area below it: the controls keep the model's places.
  FClient = new QWidget(this);
  FClient->setObjectName(QStringLiteral("ClientArea"));
}

QWidget* TQtFormWindow::ClientWidget() const { return FClient != nullptr ? FClient : const_cast<TQtFormWindow*>(this); }

int TQtFormWindow::MenuHeight() const { return FMenuBar != nullptr ? FMenuBar->sizeHint().height() : 0; }

void TQtFormWindow::PlaceClient() {
  if (FMenuBar == nullptr) return;
  FMenuBar->setGeometry(0, 0, width(), MenuHeight());
  FClient->setGeometry(0, MenuHeight(), width(), height() - MenuHeight());
}

TQtFormWindow::~TQtFormWindow() {
  if (FForm != nullptr && FForm->Observer() == this) FForm->SetObserver(nullptr);
}

// ---- Building ----

void TQtFormWindow::BuildChildren(TWinControl& parent, QWidget* parentWidget) {
  for (int i = 0; i < parent.ControlCount(); ++i) {
    TControl& control = *parent.Controls(i);
    QWidget* widget = CreateWidget(control, parentWidget);
    Watch(widget, control);
    ApplyAll(control);
    if (auto* container = dynamic_cast<TWinControl*>(&control)) BuildChildren(*container, widget);
  }
}

QWidget* TQtFormWindow::CreateWidget(TControl& control, QWidget* parentWidget) {
  if (dynamic_cast<TRadioGroup*>(&control) != nullptr) return new TQtRadioGroupFrame(parentWidget);
  if (dynamic_cast<TGroupBox*>(&control) != nullptr) return new TQtGroupFrame(parentWidget);
  if (auto* button = dynamic_cast<TButton*>(&control)) {
    auto* widget = new QPushButton(parentWidget);
    connect(widget, &QPushButton::clicked, this,
            [this, button] { Input([button](TForm&) { OperatorClick(*button); }); });
    return widget;
  }
  if (auto* radio = dynamic_cast<TRadioButton*>(&control)) {
    auto* widget = new TQtRadioButton(parentWidget);
    widget->onOperatorCheck = [this, radio] { Input([radio](TForm&) { OperatorClick(*radio); }); };
    return widget;
  }
  if (auto* memo = dynamic_cast<TMemo*>(&control)) {
    auto* widget = new QPlainTextEdit(parentWidget);
    widget->setTabChangesFocus(true);
    widget->document()->setDocumentMargin(2);
    connect(widget, &QPlainTextEdit::textChanged, this, [this, memo, widget] {
      if (FApplying > 0) return;
      const std::string text = MemoTextOf(*widget);
      Input([memo, &text](TForm&) { OperatorEditText(*memo, text); });
      RedrawText(*memo);
    });
    return widget;
  }
  if (auto* edit = dynamic_cast<TCustomEdit*>(&control)) {
    auto* widget = new QLineEdit(parentWidget);
    connect(widget, &QLineEdit::textEdited, this, [this, edit](const QString& text) {
      const std::string modelText = ToModelText(text);
      Input([edit, &modelText](TForm&) { OperatorEditText(*edit, modelText); });
      RedrawText(*edit);
    });
    return widget;
  }
  if (auto* combo = dynamic_cast<TComboBox*>(&control)) {
    auto* widget = new TQtDropDownList(parentWidget);
    connect(widget, &QComboBox::activated, this, [this, combo](int index) {
      Input([combo, index](TForm&) { OperatorPickItem(*combo, index); });
      // A pick the model refused, or changed, shows the model's selection.
      if (FForm != nullptr) Apply(*combo, TControlChange::State);
    });
    return widget;
  }
  if (dynamic_cast<TLabel*>(&control) != nullptr) {
    auto* widget = new QLabel(parentWidget);
    widget->setTextFormat(Qt::PlainText);
    widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return widget;
  }
  if (dynamic_cast<TPanel*>(&control) != nullptr) return new QFrame(parentWidget);
  return new QWidget(parentWidget);
}

void TQtFormWindow::Watch(QWidget* widget, TControl& control) {
  FWidgets[&control] = widget;
  FControls[widget] = &control;
  if (widget != this) widget->setObjectName(QString::fromStdString(control.Name()));
  widget->installEventFilter(this);
}

// ---- Drawing the model ----

void TQtFormWindow::ControlChanged(TControl& control, TControlChange change) {
  if (FForm == nullptr) return;
  if (change == TControlChange::Destroying) {
    if (&control == FForm) Detach();
    return;
  }
  TCounting applying(FApplying);
  Apply(control, change);
}

void TQtFormWindow::ApplyAll(TControl& control) {
  for (TControlChange change :
       {TControlChange::Appearance, TControlChange::Bounds, TControlChange::Enabled, TControlChange::Visible,
        TControlChange::Text, TControlChange::Items, TControlChange::State}) {
    Apply(control, change);
  }
}

void TQtFormWindow::Apply(TControl& control, TControlChange change) {
  QWidget* widget = WidgetOf(control);
  if (widget == nullptr) return;
  if (&control == FForm) {
    switch (change) {
      case TControlChange::Bounds: ApplyFormBounds(); break;
      case TControlChange::Enabled: setEnabled(FForm->Enabled()); break;
      case TControlChange::Visible:
        // Showing goes through ShowForm(), which also centres and focuses.
        if (!FForm->Visible())
          hide();
        else if (FShownOnce)
          show();
        break;
      case TControlChange::Text: setWindowTitle(FromModelText(FForm->Caption())); break;
      case TControlChange::Appearance: ApplyFormAppearance(); break;
      case TControlChange::Focus: ApplyFocus(); break;
      default: break;
    }
    return;
  }
  switch (change) {
    case TControlChange::Bounds:
      widget->setGeometry(control.Left(), control.Top(), control.Width(), control.Height());
      break;
    case TControlChange::Enabled: widget->setEnabled(control.Enabled()); break;
    case TControlChange::Visible: widget->setVisible(control.Visible()); break;
    case TControlChange::Text: ApplyText(control, widget); break;
    case TControlChange::State: ApplyState(control, widget); break;
    case TControlChange::Items: ApplyItems(control, widget); break;
    case TControlChange::Appearance: ApplyAppearance(control, widget); break;
    default: break;
  }
}

void TQtFormWindow::RedrawText(TControl& control) {
  // The model has the last word: a refused edit, or characters that
  // Windows-1252 cannot hold, show as the model keeps the text.
  if (FForm == nullptr) return;
  TCounting applying(FApplying);
  Apply(control, TControlChange::Text);
}

void TQtFormWindow::ApplyFormBounds() {
  const QSize client(std::max(FForm->ClientWidth(), 0), std::max(FForm->ClientHeight(), 0));
  const QSize outer = client + QSize(0, MenuHeight());
  if (size() != outer) resize(outer);
  PlaceClient();
}

void TQtFormWindow::ApplyFormAppearance() {
  setFont(QtFont(FForm->Font(), FForm->PixelsPerInch()));
  const QPalette system = QApplication::palette();
  QPalette colours = system;
  colours.setColor(QPalette::Window, QtColor(FForm->Color(), system));
  // Disabled text keeps the system's grey.
  const QColor text = QtColor(FForm->Font().Color, system);
  colours.setColor(QPalette::Active, QPalette::WindowText, text);
  colours.setColor(QPalette::Inactive, QPalette::WindowText, text);
  setPalette(colours);
}

void TQtFormWindow::ApplyText(TControl& control, QWidget* widget) {
  if (auto* frame = dynamic_cast<TQtGroupFrame*>(widget)) {
    frame->SetTitle(FromModelText(control.Caption()));
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(FromModelText(control.Caption()));
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // Redrawing the text the operator just typed would move the cursor.
    const QString text = FromModelText(control.Text());
    if (edit->text() != text) edit->setText(text);
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
    ApplyMemoLines(control, *memo);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(WithoutAccelerator(control.Caption()));
  }
}

void TQtFormWindow::ApplyState(TControl& control, QWidget* widget) {
  if (auto* radio = dynamic_cast<TRadioButton*>(&control)) {
    static_cast<QAbstractButton*>(widget)->setChecked(radio->Checked());
  } else if (auto* group = dynamic_cast<TRadioGroup*>(&control)) {
    static_cast<TQtRadioGroupFrame*>(widget)->SetCheckedIndex(group->ItemIndex());
    // The focus sits on the selected item, as the operator's arrow keys move it.
    if (FForm->ActiveControl() == group) {
      if (QWidget* item = FocusWidgetOf(group)) item->setFocus(Qt::OtherFocusReason);
    }
  } else if (auto* combo = dynamic_cast<TComboBox*>(&control)) {
    auto* box = static_cast<QComboBox*>(widget);
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(combo->ItemIndex());
  }
}

void TQtFormWindow::ApplyItems(TControl& control, QWidget* widget) {
  if (auto* combo = dynamic_cast<TComboBox*>(&control)) {
    auto* box = static_cast<QComboBox*>(widget);
    const QSignalBlocker blocker(box);
    box->clear();
    for (const std::string& item : combo->Items().Items()) box->addItem(FromModelText(item));
    box->setCurrentIndex(combo->ItemIndex());
    // Once the model has finished filling the list (a scan adds entry by entry).
    if (FShownOnce && !FWideningPending) {
      FWideningPending = true;
      QTimer::singleShot(0, this, [this] {
        FWideningPending = false;
        WidenForEntries();
      });
    }
  } else if (auto* group = dynamic_cast<TRadioGroup*>(&control)) {
    auto* frame = static_cast<TQtRadioGroupFrame*>(widget);
    for (int i = 0; i < frame->ItemCount(); ++i) FControls.erase(frame->Item(i));
    QStringList captions;
    for (const std::string& item : group->Items().Items()) captions << FromModelText(item);
    frame->SetCheckedIndex(group->ItemIndex());
    frame->SetItems(captions,
                    [this, group](int index) { Input([group, index](TForm&) { OperatorPickItem(*group, index); }); });
    for (int i = 0; i < frame->ItemCount(); ++i) {
      FControls[frame->Item(i)] = group;
      frame->Item(i)->installEventFilter(this);
    }
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
    ApplyMemoLines(control, *memo);
  }
}

void TQtFormWindow::ApplyAppearance(TControl& control, QWidget* widget) {
  if (auto* memo = dynamic_cast<TMemo*>(&control)) {
    auto* edit = static_cast<QPlainTextEdit*>(widget);
    const TScrollStyle bars = memo->ScrollBars();
    const bool vertical = bars == ssVertical || bars == ssBoth;
    const bool horizontal = bars == ssHorizontal || bars == ssBoth;
    edit->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Lines wrap unless a horizontal scroll bar shows, as in the classic memo.
    edit->setLineWrapMode(horizontal ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
  } else if (auto* group = dynamic_cast<TRadioGroup*>(&control)) {
    static_cast<TQtRadioGroupFrame*>(widget)->SetColumns(group->Columns());
  } else if (auto* panel = dynamic_cast<TPanel*>(&control)) {
    auto* frame = static_cast<QFrame*>(widget);
    switch (panel->BevelOuter()) {
      case bvNone: frame->setFrameStyle(QFrame::NoFrame); break;
      case bvLowered: frame->setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
      case bvRaised: frame->setFrameStyle(QFrame::Panel | QFrame::Raised); break;
    }
  } else if (auto* combo = dynamic_cast<TComboBox*>(&control)) {
    auto* box = static_cast<QComboBox*>(widget);
    QAbstractItemDelegate* old = box->itemDelegate();
    box->setItemDelegate(new TItemHeightDelegate(combo->ItemHeight(), box));
    if (old != nullptr && old->parent() == box) old->deleteLater();
  }
}

void TQtFormWindow::ApplyMemoLines(TControl& control, QPlainTextEdit& memo) {
  // The model's text, not its lines: a line break the operator just typed
  // at the end is in the text but makes no line yet.
  QString wanted = FromModelText(control.Text());
  wanted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QString shown = memo.toPlainText();
  if (shown == wanted) return;
  // The status log grows by appended lines: add only those, which keeps the
  // view at the bottom when it was there.
  if (!shown.isEmpty() && wanted.size() > shown.size() && wanted.startsWith(shown) && wanted[shown.size()] == '\n') {
    memo.appendPlainText(wanted.mid(shown.size() + 1));
    return;
  }
  memo.setPlainText(wanted);
}

// ---- Focus ----

QWidget* TQtFormWindow::FocusWidgetOf(TWinControl* control) const {
  if (control == nullptr) return nullptr;
  QWidget* widget = WidgetOf(*control);
  if (auto* frame = dynamic_cast<TQtRadioGroupFrame*>(widget)) {
    if (QWidget* item = frame->FocusItem()) return item;
  }
  return widget;
}

void TQtFormWindow::ApplyFocus() {
  if (FForm == nullptr) return;
  TCounting applying(FApplying);
  TWinControl* active = FForm->ActiveControl();
  QWidget* current = focusWidget();
  if (active == nullptr) {
    if (current != nullptr) current->clearFocus();
    return;
  }
  // Already there (a radio group keeps the item the operator is on).
  if (current != nullptr && ControlOf(current) == active) return;
  if (QWidget* target = FocusWidgetOf(active)) target->setFocus(FFocusReason);
}

// ---- The operator's input ----

void TQtFormWindow::Input(const std::function<void(TForm&)>& feed) {
  if (FForm == nullptr) return;
  const QPointer<TQtFormWindow> self(this);
  TForm* form = FForm;
  try {
    feed(*form);
  } catch (...) {
    // Qt's event handling must not be left by an exception: the handlers'
    // own are shown by the operator input already; anything else is here.
    if (Application != nullptr) Application->HandleException(FForm);
  }
  if (self != nullptr && FForm != nullptr) ApplyFocus();
}

bool TQtFormWindow::eventFilter(QObject* watched, QEvent* event) {
  if (FForm == nullptr || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  TControl* control = ControlOf(widget);
  if (control == nullptr) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      return KeyPressed(widget, *control, key->key(), key->modifiers());
    }
    case QEvent::ShortcutOverride: {
      // Alt+letter is the model's, before any shortcut of Qt's.
      const auto* key = static_cast<QKeyEvent*>(event);
      if ((key->modifiers() & Qt::AltModifier) && AcceleratorLetter(key->key()) != 0) event->accept();
      return false;
    }
    case QEvent::FocusIn: {
      auto* window = dynamic_cast<TWinControl*>(control);
      if (FApplying == 0 && window != nullptr && window != FForm && window != FForm->ActiveControl()) {
        Input([window](TForm&) { OperatorFocus(*window); });
      }
      return false;
    }
    default: return false;
  }
}

bool TQtFormWindow::KeyPressed(QWidget* widget, TControl& control, int key, Qt::KeyboardModifiers modifiers) {
  const bool alt = modifiers & Qt::AltModifier;
  const bool ctrl = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
  if (ctrl) return false;
  if (alt) {
    const char letter = AcceleratorLetter(key);
    if (letter == 0) return false;
    // Taken or not, Alt+letter types nothing.
    Input([letter](TForm& form) { OperatorAccelerator(form, letter); });
    return true;
  }
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    const bool forward = key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier);
    FFocusReason = forward ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    Input([forward](TForm& form) { OperatorTab(form, forward); });
    FFocusReason = Qt::OtherFocusReason;
    return true;
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && dynamic_cast<TButton*>(&control) != nullptr) {
    Input([&control](TForm&) { OperatorClick(control); });
    return true;
  }
  if (key == Qt::Key_Up || key == Qt::Key_Left) return ArrowInRadios(widget, control, false);
  if (key == Qt::Key_Down || key == Qt::Key_Right) return ArrowInRadios(widget, control, true);
  return false;
}

bool TQtFormWindow::ArrowInRadios(QWidget* widget, TControl& control, bool forward) {
  if (auto* group = dynamic_cast<TRadioGroup*>(&control)) {
    const int count = group->Items().Count();
    if (count == 0) return true;
    auto* frame = static_cast<TQtRadioGroupFrame*>(WidgetOf(*group));
    int from = frame->IndexOf(widget);
    if (from < 0) from = std::max(group->ItemIndex(), 0);
    const int next = (from + (forward ? 1 : count - 1)) % count;
    Input([group, next](TForm&) { OperatorPickItem(*group, next); });
    return true;
  }
  auto* radio = dynamic_cast<TRadioButton*>(&control);
  if (radio == nullptr || radio->Parent() == nullptr) return false;
  // The radio buttons sharing a parent form one group: the arrows move
  // through them, wrapping, and check the one they reach.
  std::vector<TRadioButton*> group;
  for (int i = 0; i < radio->Parent()->ControlCount(); ++i) {
    auto* sibling = dynamic_cast<TRadioButton*>(radio->Parent()->Controls(i));
    if (sibling != nullptr && (sibling == radio || sibling->CanFocus())) group.push_back(sibling);
  }
  const auto at = std::find(group.begin(), group.end(), radio) - group.begin();
  const auto count = static_cast<std::ptrdiff_t>(group.size());
  TRadioButton* next = group[static_cast<std::size_t>((at + (forward ? 1 : count - 1)) % count)];
  Input([next](TForm&) { OperatorClick(*next); });
  return true;
}

bool TQtFormWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::WindowActivate) {
    // The focused control shows it from the start, as in the classic look,
    // not only once the keyboard has moved the focus.
    setAttribute(Qt::WA_KeyboardFocusChange);
    // Qt gives the focus back to its last focus widget; the model says which.
    ApplyFocus();
  }
  return handled;
}

void TQtFormWindow::closeEvent(QCloseEvent* event) {
  // The model decides: the main form's closing ends the application (after
  // whatever its OnClose does), another form hides.
  event->ignore();
  Input([](TForm& form) { OperatorClose(form); });
}

void TQtFormWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceClient();
  if (FApplying > 0 || FForm == nullptr) return;
  const int w = width(), h = height() - MenuHeight();
  if (FForm->ClientWidth() == w && FForm->ClientHeight() == h) return;
  Input([w, h](TForm& form) { OperatorResize(form, w, h); });
}

// ---- Showing and going ----

void TQtFormWindow::ShowForm() {
  if (FForm == nullptr) return;
  if (!FShownOnce) {
    FShownOnce = true;
    WidenForEntries();
    if (FForm->Position() == poScreenCenter) {
      if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centred by the outer size, frame included, as the model has it
        // (and as much wider as the entries made the window).
        const QRect area = screen->geometry();
        const int outerWidth = FForm->Width() + (width() - FForm->ClientWidth());
        move(area.x() + (area.width() - outerWidth) / 2,
             area.y() + (area.height() - FForm->Height() - MenuHeight()) / 2);
      }
    }
  }
  show();
  activateWindow();
  if (FForm->ActiveControl() == nullptr) FForm->SelectNext(true);
  ApplyFocus();
  if (!FFitting) {
    FFitting = true;
    QTimer::singleShot(kFrameCheckMilliseconds, this, [this] { FitOnceFramed(0); });
  }
}

void TQtFormWindow::FitOnceFramed(int checks) {
  // The window manager frames the window a little after it shows; only then
  // is its frame, and so the room it takes, known.
  if (isVisible() && frameGeometry().size() == size() && checks < kFrameChecks) {
    QTimer::singleShot(kFrameCheckMilliseconds, this, [this, checks] { FitOnceFramed(checks + 1); });
    return;
  }
  FitOnScreen();
}

void TQtFormWindow::FitOnScreen() {
  const QScreen* shownOn = screen();
  if (!isVisible() || shownOn == nullptr) return;
  // Whole on the screen, frame included: a screen too small (or scaled
  // too large) shortens the window; the model lays the controls out anew.
  const QRect frame = frameGeometry();
  const QRect fitted = FitOnArea(frame, FreeArea(*shownOn));
  if (fitted.size() != frame.size()) resize(size() - (frame.size() - fitted.size()));
  if (fitted.topLeft() != frame.topLeft()) move(fitted.topLeft());
}

namespace {

/// Whether a control widens as its form does: it and every parent up to the
/// form aligned (stacked or filling) or anchored to both sides.
bool StretchesWithForm(const TControl& control, const TForm& form) {
  for (const TControl* c = &control; c != &form; c = c->Parent()) {
    if (c == nullptr) return false;
    const bool bothSides = (c->Anchors() & akLeft) != 0 && (c->Anchors() & akRight) != 0;
    if (c->Align() == alNone && !bothSides) return false;
  }
  return true;
}

}  // namespace

int TQtFormWindow::EntriesShortfall() const {
  int shortfall = 0;
  for (const auto& [control, widget] : FWidgets) {
    const auto* list = dynamic_cast<const TQtDropDownList*>(widget);
    if (list == nullptr || !StretchesWithForm(*control, *FForm)) continue;
    shortfall = std::max(shortfall, list->EntriesWidth() - list->width());
  }
  return shortfall;
}

void TQtFormWindow::WidenForEntries() {
  if (FForm == nullptr) return;
  const int shortfall = EntriesShortfall();
  if (shortfall <= 0) return;
  // Wider by what the entries miss, never past the screen's free area (the
  // frame's room kept once it is known); never narrower than it is.
  int wanted = width() + shortfall;
  if (const QScreen* shownOn = screen()) {
    wanted = std::min(wanted, FreeArea(*shownOn).width() - (frameGeometry().width() - width()));
  }
  if (wanted <= width()) return;
  // As the operator widens it: the model lays the controls out and resizes us.
  const int clientHeight = FForm->ClientHeight();
  Input([wanted, clientHeight](TForm& form) { OperatorResize(form, wanted, clientHeight); });
  // Grown to the right: moved back whole onto the screen.
  if (isVisible()) FitOnScreen();
}

void TQtFormWindow::Detach() {
  FForm = nullptr;
  FWidgets.clear();
  FControls.clear();
  hide();
  // Later: the form may go from inside a handler of one of these widgets.
  deleteLater();
}

QWidget* TQtFormWindow::WidgetOf(const TControl& control) const {
  auto found = FWidgets.find(&control);
  return found == FWidgets.end() ? nullptr : found->second;
}

QAbstractButton* TQtFormWindow::RadioItemOf(const TRadioGroup& group, int index) const {
  auto* frame = dynamic_cast<TQtRadioGroupFrame*>(WidgetOf(group));
  if (frame == nullptr || index < 0 || index >= frame->ItemCount()) return nullptr;
  return frame->Item(index);
}

TControl* TQtFormWindow::ControlOf(const QWidget* widget) const {
  auto found = FControls.find(widget);
  return found == FControls.end() ? nullptr : found->second;
}
