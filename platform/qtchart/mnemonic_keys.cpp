/*
 * Stands in for Qt's mnemonics with window shortcuts made from the "&" in the captions.
 * KeepMnemonics finds only the children that exist when it is called, so it must run after the
 * controls are built, and a caption changed later keeps its old key.
 */
#include "platform/qtchart/mnemonic_keys.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QWidget>
#include <functional>

namespace {

/// The letter after the first single "&" of `text`, or a null QChar.
QChar MnemonicLetter(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    // "A && &B" gives B: the doubled pair is skipped whole. An "&" at the very end gives no
    // letter.
    if (text[i + 1] != '&') return text[i + 1].toUpper();
    ++i;  // "&&" is an ampersand shown
  }
  return {};
}

void AddShortcut(QWidget& window, QChar letter, QObject* receiver, std::function<void()> action) {
  if (letter.isNull()) return;
  auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | static_cast<Qt::Key>(letter.unicode())), &window);
  // The receiver is also the connection's context, so the action's captured pointer is not used
  // after that widget is destroyed.
  QObject::connect(shortcut, &QShortcut::activated, receiver, std::move(action));
}

}  // namespace

void KeepMnemonics(QWidget& window) {
  if (!QKeySequence::mnemonic(QStringLiteral("&x")).isEmpty()) return;
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    AddShortcut(window, MnemonicLetter(button->text()), button, [button] {
      if (!button->isEnabled() || !button->isVisible()) return;
      button->setFocus(Qt::ShortcutFocusReason);
      button->animateClick();
    });
  }
  for (QLabel* label : window.findChildren<QLabel*>()) {
    QWidget* buddy = label->buddy();
    if (buddy == nullptr) continue;
    AddShortcut(window, MnemonicLetter(label->text()), buddy, [buddy] {
      if (buddy->isEnabled() && buddy->isVisible()) buddy->setFocus(Qt::ShortcutFocusReason);
    });
  }
}
