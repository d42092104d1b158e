#include "platform/qt/qt_widgets.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

// ---- TQtRadioButton ----

TQtRadioButton::TQtRadioButton(QWidget* parent) : QRadioButton(parent) {
  // Exclusion is the model's: it unchecks the others and we draw that.
  setAutoExclusive(false);
}

void TQtRadioButton::nextCheckState() {
  // A copy: the model's handler may replace this button's items.
  std::function<void()> check = onOperatorCheck;
  if (check) check();
}

// ---- TQtGroupFrame ----

TQtGroupFrame::TQtGroupFrame(QWidget* parent) : QWidget(parent) {}

void TQtGroupFrame::SetTitle(const QString& title) {
  if (title == FTitle) return;
  FTitle = title;
  update();
}

void TQtGroupFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  const int textHeight = metrics.height();
  const int top = textHeight / 2 - 1;
  const int w = width(), h = height();
  // An etched line: light inside, shadow one pixel up and left of it.
  painter.setPen(palette().color(QPalette::Light));
  painter.drawRect(1, top + 1, w - 2, h - top - 2);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(0, top, w - 2, h - top - 2);
  if (FTitle.isEmpty()) return;
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine;
  QRect textRect = metrics.boundingRect(QRect(8, 0, w, textHeight), flags, FTitle);
  textRect.setTop(0);
  textRect.setHeight(textHeight);
  painter.fillRect(textRect, palette().color(QPalette::Window));
  style()->drawItemText(&painter, textRect, flags, palette(), isEnabled(), FTitle, QPalette::WindowText);
}

// ---- TQtRadioGroupFrame ----

TQtRadioGroupFrame::TQtRadioGroupFrame(QWidget* parent) : TQtGroupFrame(parent) {}

void TQtRadioGroupFrame::SetItems(const QStringList& captions, const std::function<void(int)>& onOperatorPick) {
  for (TQtRadioButton* item : FItems) {
    item->onOperatorCheck = nullptr;
    item->hide();
    item->deleteLater();
  }
  FItems.clear();
  for (int i = 0; i < captions.size(); ++i) {
    auto* item = new TQtRadioButton(this);
    item->setText(captions[i]);
    item->setChecked(i == FChecked);
    item->onOperatorCheck = [onOperatorPick, i] { onOperatorPick(i); };
    FItems.push_back(item);
    item->show();
  }
  ArrangeItems();
}

void TQtRadioGroupFrame::SetColumns(int columns) {
  FColumns = std::max(columns, 1);
  ArrangeItems();
}

void TQtRadioGroupFrame::SetCheckedIndex(int index) {
  FChecked = index;
  for (int i = 0; i < ItemCount(); ++i) Item(i)->setChecked(i == index);
}

int TQtRadioGroupFrame::IndexOf(const QWidget* widget) const {
  auto found = std::find(FItems.begin(), FItems.end(), widget);
  return found == FItems.end() ? -1 : static_cast<int>(found - FItems.begin());
}

TQtRadioButton* TQtRadioGroupFrame::FocusItem() const {
  if (FItems.empty()) return nullptr;
  return FChecked >= 0 && FChecked < ItemCount() ? Item(FChecked) : FItems.front();
}

void TQtRadioGroupFrame::resizeEvent(QResizeEvent*) { ArrangeItems(); }

void TQtRadioGroupFrame::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) ArrangeItems();
  TQtGroupFrame::changeEvent(event);
}

void TQtRadioGroupFrame::ArrangeItems() {
  if (FItems.empty()) return;
  // The classic radio group's arrangement: the caption's height on top, a
  // 4-pixel margin at each side, the rest shared out evenly.
  const int count = ItemCount();
  const int perColumn = (count + FColumns - 1) / FColumns;
  const int textHeight = QFontMetrics(font()).height();
  const int itemWidth = (width() - 10) / FColumns;
  const int spare = height() - textHeight - 5;
  const int itemHeight = std::max(spare / perColumn, 0);
  const int topMargin = textHeight + 1 + (spare % perColumn) / 2;
  for (int i = 0; i < count; ++i) {
    const int left = (i / perColumn) * itemWidth + 8;
    const int top = (i % perColumn) * itemHeight + topMargin;
    Item(i)->setGeometry(left, top, std::max(itemWidth, 0), itemHeight);
  }
}

// ---- TQtDropDownList ----

TQtDropDownList::TQtDropDownList(QWidget* parent) : QComboBox(parent) {}

int TQtDropDownList::EntriesWidth() const {
  if (count() == 0) return 0;
  // As QComboBox measures its size hint, for every entry rather than for
  // those it held at its first show (its adjusting policy would also resize
  // it to the hint, where the model places it).
  const QFontMetrics metrics = fontMetrics();
  int widest = 0;
  for (int i = 0; i < count(); ++i) {
    const QString text = itemText(i);
    widest = std::max({widest, metrics.boundingRect(text).width(), metrics.horizontalAdvance(text)});
  }
  QStyleOptionComboBox option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, metrics.height()), this).width();
}

void TQtDropDownList::showPopup() {
  // The list as wide as its widest entry, with room for its scroll bar when it scrolls.
  QAbstractItemView* list = view();
  int entries = list->sizeHintForColumn(0) + 2 * list->frameWidth();
  if (count() > maxVisibleItems()) entries += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
  list->setMinimumWidth(entries);
  QComboBox::showPopup();
}
