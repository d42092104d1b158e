/*
 * Shows Markdown texts in reusable top-level windows, one for each title. ShowQtDocumentWindow()
 * looks the title up in the caller's map, has CreateWindow() build a window if none is alive, and
 * then brings it to the front.
 */
#include "platform/qt/qt_document_window.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QWidget* CreateWindow(const QString& title) {
  auto* window = new QWidget(nullptr, Qt::Window);
  window->setObjectName(QStringLiteral("DocumentWindow"));
  // Closing only hides the window, so the next call shows it again with its text in place.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setWindowTitle(title);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* text = new QTextBrowser(window);
  text->setObjectName(QStringLiteral("Text"));
  // Links to web pages are shown, not followed: the help works offline.
  text->setOpenExternalLinks(false);
  // Turns off the browser's own navigation; the anchorClicked handler below follows bare fragments
  // such as "#keys" and ignores the rest.
  text->setOpenLinks(false);
  QObject::connect(text, &QTextBrowser::anchorClicked, text, [text](const QUrl& url) {
    if (url.scheme().isEmpty() && url.hasFragment()) text->scrollToAnchor(url.fragment());
  });
  layout->addWidget(text);
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* shortcut = new QShortcut(key, window);
    QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
  }
  // Most of a small screen, never more than it.
  QSize size(760, 860);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // With 1024 x 768 available the limit is 922 x 691, so the window becomes 760 x 691.
    size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  }
  window->resize(size);
  return window;
}

}  // namespace

void ShowQtDocumentWindow(TQtDocumentWindows& windows, const std::string& title, const std::string& markdown) {
  // A new title inserts a null pointer, and a deleted window's pointer reads null too; both lead
  // to creation.
  QPointer<QWidget>& window = windows[title];
  if (window.isNull()) {
    window = CreateWindow(QString::fromStdString(title));
    window->findChild<QTextBrowser*>()->setMarkdown(QString::fromStdString(markdown));
  }
  window->show();
  window->raise();
  window->activateWindow();
}
