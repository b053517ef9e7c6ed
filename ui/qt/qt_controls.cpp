/*
 * Builds one Qt widget for each model control and keeps it in step with the model. MakeControl
 * picks the widget from the control's class and style and connects its signals to user actions on
 * the Context; most of these are skipped while cx.syncing is set, so changes made while painting
 * are not reported back. SyncControl then copies geometry, visibility, fonts fitted to the
 * widget's box, texts, check states, list items and selections from the Window onto the widget.
 * Check boxes and radio buttons switch to a wrapped drawing when their text needs several lines,
 * and TextShowsWhole checks the drawn result afterwards. Drop-down lists and expanded spinners
 * open Qt popups whose dismissal is reported to the model on the next event-loop turn.
 */
#include "ui/qt/qt_controls.h"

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
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>
#include <type_traits>

#include "ui/dump.h"
#include "ui/gdi.h"
#include "ui/qt/qt_common_controls.h"
#include "ui/qt/qt_scaled.h"
#include "ui/qt/qt_text_fit.h"

namespace zorvex::platform::ui::qt {

namespace {

// Converts Qt text into the UTF-16 string the model stores, so widget texts can be compared with
// model texts.
std::u16string U(const QString& s) { return s.toStdU16String(); }

// Opening the list asks the model first, so the dialog can fill it before it shows.
class ComboWidget : public Scaled<QComboBox> {
 public:
  // Keeps only the handle, and looks the Window up again at each use, because the control may be
  // gone by then.
  ComboWidget(Context& cx, Hwnd hwnd, QWidget* parent)
      : Scaled<QComboBox>(parent), cx_(cx), hwnd_(hwnd) {}

  void showPopup() override {
    // The model is asked first and may refill the items. The widget is then repainted under the
    // syncing flag, so the index and item changes made there do not come back as ChooseItem calls.
    // Nothing is asked while a sync is already running.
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
      // Runs on the next event-loop turn, after any choice has reached the model. The window may
      // have been destroyed by then, so a failed Find means nothing is sent.
      const Window* w = cx_.wm.Find(hwnd_);
      if (w && w->dropped) cx_.user.CloseDropDown(hwnd_);
    });
  }

 private:
  Context& cx_;
  Hwnd hwnd_;
};

// A check box or radio button whose text may take several lines: the style draws the box or
// dot, this draws the text word-wrapped beside it. A tap anywhere on it counts.
template <typename Base>
class ChoiceButton : public Scaled<Base> {
 public:
  using Scaled<Base>::Scaled;
  bool wrapped() const { return wrapped_; }
  // Repaints only on a real change, because SyncControl calls this on every sync.
  void SetWrapped(bool wrapped) {
    if (wrapped == wrapped_) return;
    wrapped_ = wrapped;
    this->update();
  }

 protected:
  // In wrapped mode the style draws the indicator with the text removed, and the text is then
  // drawn word-wrapped and vertically centred in the contents area.
  void paintEvent(QPaintEvent* event) override {
    if (!wrapped_) return Base::paintEvent(event);
    constexpr bool kRadio = std::is_same_v<Base, QRadioButton>;
    QStylePainter p(this);
    QStyleOptionButton opt;
    this->initStyleOption(&opt);
    const QString text = opt.text;
    opt.text.clear();
    p.drawControl(kRadio ? QStyle::CE_RadioButton : QStyle::CE_CheckBox, opt);
    opt.text = text;
    QRect box = this->style()->subElementRect(
        kRadio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, this);
    // Stretches the text area to the widget's right edge, so the wrapping uses the full width the
    // model gave the control.
    box.setRight(this->width() - 1);
    this->style()->drawItemText(&p, box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                                opt.palette, this->isEnabled(), text, QPalette::WindowText);
  }
  // Wrapped text can lie outside the area the base class counts as the button, so the whole
  // rectangle counts instead.
  bool hitButton(const QPoint& pos) const override {
    return wrapped_ ? this->rect().contains(pos) : Base::hitButton(pos);
  }

 private:
  bool wrapped_ = false;
};

using CheckWidget = ChoiceButton<QCheckBox>;
using RadioWidget = ChoiceButton<QRadioButton>;

// Only the two ChoiceButton instantiations can wrap, so any other widget reports false here and is
// left alone by SetWrapped.
bool IsWrapped(const QWidget* w) {
  if (auto* c = dynamic_cast<const CheckWidget*>(w)) return c->wrapped();
  if (auto* r = dynamic_cast<const RadioWidget*>(w)) return r->wrapped();
  return false;
}

void SetWrapped(QWidget* w, bool wrapped) {
  if (auto* c = dynamic_cast<CheckWidget*>(w)) c->SetWrapped(wrapped);
  if (auto* r = dynamic_cast<RadioWidget*>(w)) r->SetWrapped(wrapped);
}

// Finds the up-down sibling whose buddy is this list by scanning the parent's children, and the
// first match wins. It returns kNoWindow when the parent is unknown or no sibling matches.
Hwnd SpinnerOf(Context& cx, Hwnd list) {
  const Window* parent = cx.wm.Find(cx.wm.GetParent(list));
  if (!parent) return kNoWindow;
  for (Hwnd c : parent->children) {
    const Window* w = cx.wm.Find(c);
    if (w && w->cls == kUpDownClass && w->updown.buddy == list) return c;
  }
  return kNoWindow;
}

// Serves QComboBox directly and QListWidget through ListWidgetItems, which supplies the same four
// calls. The items are rebuilt only when the count or any text differs, so an unchanged list keeps
// its Qt state instead of being cleared on each sync.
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
  // A pointer to the list, which it does not own; it lives only for one SyncItems call.
  QListWidget* w;
  int count() const { return w->count(); }
  QString itemText(int i) const { return w->item(i)->text(); }
  void clear() { w->clear(); }
  void addItem(const QString& s) { w->addItem(s); }
};

void ShowExpandedList(Context& cx, const Window& spinner, QWidget* widget) {
  // SyncControl calls this on every sync while the spinner is expanded. The property keeps a
  // second menu from opening over the one already shown.
  if (widget->property("menuOpen").toBool()) return;
  const Window* buddy = cx.wm.Find(spinner.updown.buddy);
  if (!buddy) return;
  const Screen& screen = cx.wm.screen();
  auto* menu = MakeScaled<Scaled<QMenu>>(screen.dpi, screen.Scale(11), widget);
  // The menu deletes itself when closed, so the renderer holds no pointer to it.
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
      // Sends a choice only if the spinner is still expanded, so a menu closed by a choice sends
      // nothing more. std::max turns "no selection" (-1) into item 0.
      if (s && l && s->updown.expanded) cx.user.ChooseItem(list, std::max(l->list.selection, 0));
    });
  });
  // Opens the menu just below the control, at its bottom-left corner in screen coordinates.
  menu->popup(widget->mapToGlobal(QPoint(0, widget->height())));
}

}  // namespace

// Tries in this order: menu bars get no widget, then the shared common controls, then windows
// marked extra get no widget, then the built-in classes. Anything else becomes a word-wrapped
// label. Widgets use the screen's dpi and a font of 11 scaled pixels.
QWidget* MakeControl(Context& cx, const Window& w, QWidget* parent) {
  Hwnd h = w.hwnd;
  const int dpi = cx.wm.screen().dpi, font = cx.wm.screen().Scale(11);
  if (w.menuBar) return nullptr;
  if (QWidget* common = MakeCommonControl(cx, w, parent)) return common;
  if (w.extra) return nullptr;  // a control this renderer does not draw
  if (w.cls == kButtonClass) {
    // Only check-box and radio kinds get choice widgets; every other button kind becomes a push
    // button.
    uint32_t kind = w.style & BS_TYPEMASK;
    QAbstractButton* b;
    if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) {
      b = MakeScaled<CheckWidget>(dpi, font, parent);
    } else if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) {
      auto* r = MakeScaled<RadioWidget>(dpi, font, parent);
      r->setAutoExclusive(false);  // the model keeps the groups
      b = r;
    } else {
      b = MakeScaled<Scaled<QPushButton>>(dpi, font, parent);
    }
    // A check box has already toggled itself in Qt. The next SyncControl sets it from w.check, so
    // the model decides the shown state.
    QObject::connect(b, &QAbstractButton::clicked, b, [&cx, h] {
      if (!cx.syncing) cx.user.Click(h);
    });
    return b;
  }
  if (w.cls == kEditClass) {
    auto* e = MakeScaled<Scaled<QLineEdit>>(dpi, font, parent);
    // textEdited fires only for typing, not for setText, so the text SyncControl writes is not
    // echoed back as TypeText.
    QObject::connect(e, &QLineEdit::textEdited, e, [&cx, h](const QString& text) {
      if (!cx.syncing) cx.user.TypeText(h, U(text));
    });
    return e;
  }
  if (w.cls == kComboBoxClass) {
    auto* c = MakeScaled<ComboWidget>(dpi, font, cx, h, parent);
    // Only CBS_DROPDOWN is editable; the other combo kinds show a list without a typing field.
    c->setEditable((w.style & CBS_KINDMASK) == CBS_DROPDOWN);
    QObject::connect(c, &QComboBox::activated, c, [&cx, h](int index) {
      if (!cx.syncing) cx.user.ChooseItem(h, index);
    });
    // lineEdit() exists only for an editable combo, so this connection is made only then.
    if (c->isEditable()) {
      QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [&cx, h](const QString& text) {
        if (!cx.syncing) cx.user.TypeText(h, U(text));
      });
    }
    return c;
  }
  if (w.cls == kListBoxClass) {
    auto* l = MakeScaled<Scaled<QListWidget>>(dpi, font, parent);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lists on a phone are often one line high, stepped by a spinner: no scroll bar, no gaps.
    l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l->setStyleSheet(QStringLiteral("QListWidget::item { padding: 0px; margin: 0px; }"));
    QObject::connect(l, &QListWidget::currentRowChanged, l, [&cx, h](int row) {
      // Clearing or refilling the list reports row -1, and that is not a choice.
      if (!cx.syncing && row >= 0) cx.user.ChooseItem(h, row);
    });
    QObject::connect(l, &QListWidget::itemDoubleClicked, l, [&cx, h] {
      // A double-click asks the spinner that steps this list to expand. Without such a spinner,
      // the condition fails and nothing happens.
      if (Hwnd spinner = SpinnerOf(cx, h)) cx.user.Expand(spinner);
    });
    return l;
  }
  if (w.cls == kUpDownClass) {
    // A plain container holding two tool buttons without margins or spacing. Step -1 comes first,
    // so Left or Down sits left and Right or Up sits right. Their clicks are sent even during a
    // sync.
    auto* box = MakeScaled<Scaled<QWidget>>(dpi, font, parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bool horizontal = (w.style & UDS_HORZ) != 0;
    for (int step : {-1, 1}) {
      auto* b = MakeScaled<Scaled<QToolButton>>(dpi, font, box);
      b->setArrowType(horizontal ? (step < 0 ? Qt::LeftArrow : Qt::RightArrow)
                                 : (step < 0 ? Qt::DownArrow : Qt::UpArrow));
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      layout->addWidget(b);
      QObject::connect(b, &QToolButton::clicked, b, [&cx, h, step] { cx.user.Spin(h, step); });
    }
    return box;
  }
  auto* label = MakeScaled<Scaled<QLabel>>(dpi, font, parent);  // texts, images, the unknown
  label->setWordWrap(true);
  return label;
}

// Hidden widgets count as whole, and so do buttons without text and labels that show a picture or
// no text. A label is measured in its contents rectangle less the indent. Its text fits if it fits
// on one line, or when wrapped if the label wraps.
bool TextShowsWhole(const QWidget& widget) {
  if (!widget.isVisible()) return true;
  if (auto* b = qobject_cast<const QAbstractButton*>(&widget)) {
    if (b->text().isEmpty()) return true;
    return TextFitsBox(b->font(), b->text(), TextBoxOf(*b), IsWrapped(b));
  }
  if (auto* label = qobject_cast<const QLabel*>(&widget)) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) return true;
    QSize box = label->contentsRect().size();
    box.rwidth() -= std::max(0, label->indent());
    return TextFitsBox(label->font(), label->text(), box, false) ||
           (label->wordWrap() && TextFitsBox(label->font(), label->text(), box, true));
  }
  return true;
}

// Shared common controls sync themselves, and then nothing else runs here.
void SyncControl(Context& cx, const Window& w, QWidget* widget) {
  if (SyncCommonControl(cx, w, widget)) return;
  const Rect& r = w.rect;
  widget->setGeometry(r.left, r.top, r.Width(), r.Height());
  widget->setVisible(w.Visible());
  widget->setEnabled(w.Enabled());
  const Window* parent = cx.wm.Find(w.parent);
  // Uses the control's own font, otherwise the parent dialog's, otherwise 0 (for a parent that is
  // not a dialog), always at 11 scaled pixels as the base size.
  Hfont dialogFont = parent && parent->dialog ? parent->dialog->font : 0;
  const QFont font = FontFor(cx.wm, w.font ? w.font : dialogFont, cx.wm.screen().Scale(11));
  QString text = Q(VisibleText(w));
  auto* label = qobject_cast<QLabel*>(widget);
  // A label showing a bitmap has no text to fit, so it gets the plain font.
  const bool picture = label && cx.wm.BitmapOf(w.image);
  // Buttons and texts take the font their text fits in (set once: each change restyles).
  if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
    // Check boxes and radio buttons wrap a long text when they are high enough for it.
    bool choice = qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b);
    // FitText chooses the font that fits the button's text box. Only check boxes and radio buttons
    // may wrap, and the wrapped result switches their drawing mode.
    TextFit fit = FitText(font, text, TextBoxOf(*b), choice);
    b->setFont(fit.font);
    SetWrapped(b, fit.wrapped);
  } else if (label && !picture) {
    label->setFont(FitText(font, text, label->size(), label->wordWrap()).font);
  } else {
    widget->setFont(font);
  }
  if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
    b->setText(text);
    if (b->isCheckable() || qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) {
      b->setChecked(w.check == BST_CHECKED);
    }
  } else if (auto* e = qobject_cast<QLineEdit*>(widget)) {
    // A masked field edits the real text but draws only bullets.
    e->setEchoMode(w.edit.passwordChar ? QLineEdit::Password : QLineEdit::Normal);
    // Uses the model's real text, not the visible one, and sets it only when it differs, because
    // setText would move the cursor back while the person types.
    QString real = Q(w.text);
    if (e->text() != real) e->setText(real);
    e->setReadOnly((w.style & ES_READONLY) != 0);
  } else if (auto* c = qobject_cast<QComboBox*>(widget)) {
    SyncItems(c, w.list);
    // The model's selection is applied directly, and -1 leaves no current item; setCurrentIndex
    // does not emit activated, so nothing is sent back.
    c->setCurrentIndex(w.list.selection);
    if (c->lineEdit()) c->lineEdit()->setFont(widget->font());
    // The typed text is rewritten only when it differs from the model's visible text, so the field
    // is not reset with every sync.
    if (c->isEditable() && c->currentText() != text) c->setEditText(text);
  } else if (auto* l = qobject_cast<QListWidget*>(widget)) {
    ListWidgetItems items{l};
    SyncItems(&items, w.list);
    l->setCurrentRow(w.list.selection);
  } else if (label) {
    if (const Bitmap* bm = cx.wm.BitmapOf(w.image)) {
      // QImage wraps the model's pixel buffer without owning it, and copy() gives the pixmap its
      // own pixels, independent of that buffer.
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
    // Only SS_CENTER and SS_RIGHT change the horizontal alignment; every style aligns the text to
    // the top.
    uint32_t align = w.style & SS_TYPEMASK;
    label->setAlignment(align == SS_CENTER  ? Qt::AlignHCenter | Qt::AlignTop
                        : align == SS_RIGHT ? Qt::AlignRight | Qt::AlignTop
                                            : Qt::AlignLeft | Qt::AlignTop);
  } else if (w.cls == kUpDownClass && w.updown.expanded) {
    // Called on each sync while the spinner stays expanded; ShowExpandedList opens its menu only
    // once.
    ShowExpandedList(cx, w, widget);
  }
}

}  // namespace zorvex::platform::ui::qt
