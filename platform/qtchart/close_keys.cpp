/*
 * Gives a window shortcuts that call its own close(); each is the window's child and so is deleted
 * with it.
 */
#include "platform/qtchart/close_keys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

void AddCloseKeys(QWidget& window) {
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* shortcut = new QShortcut(key, &window);
    shortcut->setObjectName(QStringLiteral("CloseKey"));
    QObject::connect(shortcut, &QShortcut::activated, &window, &QWidget::close);
  }
}
