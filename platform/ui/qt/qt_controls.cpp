#include "platform/ui/qt/qt_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "platform/ui/dump.h"
#include "platform/ui/gdi.h"
#include "platform/ui/qt/qt_common_controls.h"

namespace zorvex::platform::ui::qt {

namespace {

QString Q(std::u16string_view s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

std::u16string U(const QString& s) { return s.toStdU16String(); }

// Opening the list asks the model first, so the dialog can fill it before it shows.
class ComboWidget : public QComboBox {
 public:
  ComboWidget(Context& cx, Hwnd hwnd, QWidget* parent) : QComboBox(parent), cx_(cx), hwnd_(hwnd) {}

  void showPopup() override {
    if (!cx_.syncing && cx_.user.OpenDropDown(hwnd_)) {
      if (const Window* w = cx_.wm.Find(hwnd_)) {
        cx_.syncing = true;
        SyncControl(cx_, *w, this);
        cx_.syncing = false;
      }
    }
    QComboBox::showPopup();
  }

  void hidePopup() override {
    QComboBox::hidePopup();
    // After a choice the model has closed the list itself; otherwise the person dismissed it.
    QTimer::singleShot(0, this, [this] {
      const Window* w = cx_.wm.Find(hwnd_);
      if (w && w->dropped) cx_.user.CloseDropDown(hwnd_);
    });
  }

 private:
  Context& cx_;
  Hwnd hwnd_;
};

Hwnd SpinnerOf(Context& cx, Hwnd list) {
  const Window* parent = cx.wm.Find(cx.wm.GetParent(list));
  if (!parent) return kNoWindow;
  for (Hwnd c : parent->children) {
    const Window* w = cx.wm.Find(c);
    if (w && w->cls == kUpDownClass && w->updown.buddy == list) return c;
  }
  return kNoWindow;
}

template <typename List>
void SyncItems(List* list, const ListState& items) {
  bool same = list->count() == static_cast<int>(items.items.size());
  for (int i = 0; same && i < list->count(); ++i) {
    same = U(list->itemText(i)) == items.items[i].text;
  }
  if (!same) {
    list->clear();
    for (const auto& item : items.items) list->addItem(Q(item.text));
  }
}

// QListWidget names its texts differently.
struct ListWidgetItems {
  QListWidget* w;
  int count() const { return w->count(); }
  QString itemText(int i) const { return w->item(i)->text(); }
  void clear() { w->clear(); }
  void addItem(const QString& s) { w->addItem(s); }
};

void ShowExpandedList(Context& cx, const Window& spinner, QWidget* widget) {
  if (widget->property("menuOpen").toBool()) return;
  const Window* buddy = cx.wm.Find(spinner.updown.buddy);
  if (!buddy) return;
  auto* menu = new QMenu(widget);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  Hwnd list = spinner.updown.buddy;
  for (int i = 0; i < static_cast<int>(buddy->list.items.size()); ++i) {
    QAction* a = menu->addAction(Q(buddy->list.items[i].text));
    QObject::connect(a, &QAction::triggered, widget,
                     [&cx, list, i] { cx.user.ChooseItem(list, i); });
  }
  widget->setProperty("menuOpen", true);
  QObject::connect(menu, &QMenu::aboutToHide, widget, [&cx, widget, list, hwnd = spinner.hwnd] {
    widget->setProperty("menuOpen", false);
    // Dismissed without a choice: the person keeps the item that was selected.
    QTimer::singleShot(0, widget, [&cx, list, hwnd] {
      const Window* s = cx.wm.Find(hwnd);
      const Window* l = cx.wm.Find(list);
      if (s && l && s->updown.expanded) cx.user.ChooseItem(list, std::max(l->list.selection, 0));
    });
  });
  menu->popup(widget->mapToGlobal(QPoint(0, widget->height())));
}

}  // namespace

QFont FontFor(const WindowManager& wm, Hfont font, int fallbackPixels) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(fallbackPixels);
  if (const LogFont* lf = wm.FontOf(font)) {
    if (!lf->face.empty()) f.setFamilies({Q(lf->face), QStringLiteral("DejaVu Sans")});
    if (lf->height != 0) f.setPixelSize(std::abs(lf->height));
    if (lf->weight > 0) f.setWeight(static_cast<QFont::Weight>(std::clamp(lf->weight, 1, 1000)));
    f.setItalic(lf->italic);
    f.setUnderline(lf->underline);
  }
  return f;
}

QWidget* MakeControl(Context& cx, const Window& w, QWidget* parent) {
  Hwnd h = w.hwnd;
  if (w.menuBar) return nullptr;
  if (QWidget* common = MakeCommonControl(cx, w, parent)) return common;
  if (w.extra) return nullptr;  // a control this renderer does not draw
  if (w.cls == kButtonClass) {
    uint32_t kind = w.style & BS_TYPEMASK;
    QAbstractButton* b;
    if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) {
      b = new QCheckBox(parent);
    } else if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) {
      auto* r = new QRadioButton(parent);
      r->setAutoExclusive(false);  // the model keeps the groups
      b = r;
    } else {
      b = new QPushButton(parent);
    }
    QObject::connect(b, &QAbstractButton::clicked, b, [&cx, h] {
      if (!cx.syncing) cx.user.Click(h);
    });
    return b;
  }
  if (w.cls == kEditClass) {
    auto* e = new QLineEdit(parent);
    QObject::connect(e, &QLineEdit::textEdited, e, [&cx, h](const QString& text) {
      if (!cx.syncing) cx.user.TypeText(h, U(text));
    });
    return e;
  }
  if (w.cls == kComboBoxClass) {
    auto* c = new ComboWidget(cx, h, parent);
    c->setEditable((w.style & CBS_KINDMASK) == CBS_DROPDOWN);
    QObject::connect(c, &QComboBox::activated, c, [&cx, h](int index) {
      if (!cx.syncing) cx.user.ChooseItem(h, index);
    });
    if (c->isEditable()) {
      QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [&cx, h](const QString& text) {
        if (!cx.syncing) cx.user.TypeText(h, U(text));
      });
    }
    return c;
  }
  if (w.cls == kListBoxClass) {
    auto* l = new QListWidget(parent);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lists on a phone are often one line high, stepped by a spinner: no scroll bar, no gaps.
    l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l->setStyleSheet(QStringLiteral("QListWidget::item { padding: 0px; margin: 0px; }"));
    QObject::connect(l, &QListWidget::currentRowChanged, l, [&cx, h](int row) {
      if (!cx.syncing && row >= 0) cx.user.ChooseItem(h, row);
    });
    QObject::connect(l, &QListWidget::itemDoubleClicked, l, [&cx, h] {
      if (Hwnd spinner = SpinnerOf(cx, h)) cx.user.Expand(spinner);
    });
    return l;
  }
  if (w.cls == kUpDownClass) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bool horizontal = (w.style & UDS_HORZ) != 0;
    for (int step : {-1, 1}) {
      auto* b = new QToolButton(box);
      b->setArrowType(horizontal ? (step < 0 ? Qt::LeftArrow : Qt::RightArrow)
                                 : (step < 0 ? Qt::DownArrow : Qt::UpArrow));
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      layout->addWidget(b);
      QObject::connect(b, &QToolButton::clicked, b, [&cx, h, step] { cx.user.Spin(h, step); });
    }
    return box;
  }
  auto* label = new QLabel(parent);  // static text and images, and anything unknown
  label->setWordWrap(true);
  return label;
}

void SyncControl(Context& cx, const Window& w, QWidget* widget) {
  if (SyncCommonControl(cx, w, widget)) return;
  const Rect& r = w.rect;
  widget->setGeometry(r.left, r.top, r.Width(), r.Height());
  widget->setVisible(w.Visible());
  widget->setEnabled(w.Enabled());
  const Window* parent = cx.wm.Find(w.parent);
  Hfont dialogFont = parent && parent->dialog ? parent->dialog->font : 0;
  widget->setFont(FontFor(cx.wm, w.font ? w.font : dialogFont, cx.wm.screen().Scale(11)));
  QString text = Q(VisibleText(w));
  if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
    b->setText(text);
    if (b->isCheckable() || qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) {
      b->setChecked(w.check == BST_CHECKED);
    }
  } else if (auto* e = qobject_cast<QLineEdit*>(widget)) {
    // A masked field edits the real text but draws only bullets.
    e->setEchoMode(w.edit.passwordChar ? QLineEdit::Password : QLineEdit::Normal);
    QString real = Q(w.text);
    if (e->text() != real) e->setText(real);
    e->setReadOnly((w.style & ES_READONLY) != 0);
  } else if (auto* c = qobject_cast<QComboBox*>(widget)) {
    SyncItems(c, w.list);
    c->setCurrentIndex(w.list.selection);
    if (c->lineEdit()) c->lineEdit()->setFont(widget->font());
    if (c->isEditable() && c->currentText() != text) c->setEditText(text);
  } else if (auto* l = qobject_cast<QListWidget*>(widget)) {
    ListWidgetItems items{l};
    SyncItems(&items, w.list);
    l->setCurrentRow(w.list.selection);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (const Bitmap* bm = cx.wm.BitmapOf(w.image)) {
      QImage image(reinterpret_cast<const uchar*>(bm->argb.data()), bm->width, bm->height,
                   QImage::Format_ARGB32);
      label->setPixmap(QPixmap::fromImage(image.copy()));
    } else {
      label->setText(text);
    }
    // The dialog says what the static is drawn on (WM_CTLCOLORSTATIC): a title over a picture
    // is drawn without a background of its own.
    StaticColors colors = QueryStaticColors(cx.wm, w.hwnd);
    // Set only when it changes: setting a sheet, even the same one, restyles the label.
    QString sheet = colors.transparent ? QStringLiteral("background: transparent;") : QString();
    if (label->styleSheet() != sheet) label->setStyleSheet(sheet);
    uint32_t align = w.style & SS_TYPEMASK;
    label->setAlignment(align == SS_CENTER  ? Qt::AlignHCenter | Qt::AlignTop
                        : align == SS_RIGHT ? Qt::AlignRight | Qt::AlignTop
                                            : Qt::AlignLeft | Qt::AlignTop);
  } else if (w.cls == kUpDownClass && w.updown.expanded) {
    ShowExpandedList(cx, w, widget);
  }
}

}  // namespace zorvex::platform::ui::qt
