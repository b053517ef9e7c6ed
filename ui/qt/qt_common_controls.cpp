/*
 * Builds and refreshes the Qt widgets for tab controls, list views, command bars, multi-line edits
 * and owner-drawn buttons. MakeCommonControl picks a widget by window class and style and wires
 * its signals to model actions. Most handlers are guarded by cx.syncing, so changes Qt reports
 * while widgets are being painted from the model are not sent back to it. SyncCommonControl
 * recognizes an existing widget by its C++ type or object name, then copies the window's
 * rectangle, visibility, enabled state and contents onto it. It returns false for any other
 * widget. Header windows get no widget of their own.
 */
#include "ui/qt/qt_common_controls.h"

#include <QHeaderView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

#include "platform/base/text.h"
#include "ui/common_controls.h"
#include "ui/control_actions.h"
#include "ui/gdi.h"
#include "ui/qt/qt_scaled.h"
#include "ui/qt/qt_tab_strip.h"

namespace zorvex::platform::ui::qt {

namespace {

// Class names are compared without regard to case.
bool Is(const Window& w, std::u16string_view cls) { return EqualsNoCase(w.cls, cls); }

// A caption-frame button: draws what the owner drew into its device context.
class CaptionButton : public Scaled<QPushButton> {
 public:
  CaptionButton(Context& cx, Hwnd hwnd, QWidget* parent)
      : Scaled<QPushButton>(parent), cx_(cx), hwnd_(hwnd) {}

 protected:
  // Each frame the owner drew is painted as a rounded box filled according to its pushed state,
  // with a mark chosen by the frame kind: the text "ok", a "?", or a cross for any other kind.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const FrameDrawing& f : PaintOwnerDrawn(cx_.wm, hwnd_, isDown())) {
      // One pixel is taken off the width and the height so the outline's right and bottom edges
      // fall inside the frame.
      QRect r(f.rect.left, f.rect.top, f.rect.Width() - 1, f.rect.Height() - 1);
      bool pushed = (f.state & DFCS_PUSHED) != 0;
      p.setPen(QColor(0x1b, 0x3a, 0x73));
      p.setBrush(pushed ? QColor(0x9d, 0xb4, 0xdc) : QColor(0xe8, 0xee, 0xf8));
      p.drawRoundedRect(r, 3, 3);
      // The cross is inset by a quarter of each side. Example: a 21x21 frame gives a 20x20 box, a
      // pen width of 2 and a cross over its middle 10x10.
      QRect in = r.adjusted(r.width() / 4, r.height() / 4, -r.width() / 4, -r.height() / 4);
      p.setPen(QPen(QColor(0x1b, 0x3a, 0x73), std::max(1, r.width() / 10)));
      // DFCS_PUSHED is masked out so the kind can be compared on its own.
      uint32_t kind = f.state & ~DFCS_PUSHED;
      if (kind == DFCS_CAPTIONOKBTN) {
        QFont font = p.font();
        font.setPixelSize(std::max(6, r.height() / 2));
        font.setBold(true);
        p.setFont(font);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("ok"));
      } else if (kind == DFCS_CAPTIONHELP) {
        QFont font = p.font();
        font.setPixelSize(std::max(6, r.height() * 2 / 3));
        font.setBold(true);
        p.setFont(font);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
      } else {
        p.drawLine(in.topLeft(), in.bottomRight());
        p.drawLine(in.topRight(), in.bottomLeft());
      }
    }
  }

 private:
  Context& cx_;
  Hwnd hwnd_;
};

}  // namespace

QWidget* MakeCommonControl(Context& cx, const Window& w, QWidget* parent) {
  Hwnd h = w.hwnd;
  const int dpi = cx.wm.screen().dpi, font = cx.wm.screen().Scale(11);
  if (Is(w, kHeaderClass)) return nullptr;  // drawn by its list view
  if (Is(w, kTabClass)) {
    // Every lambda here holds cx by reference, so the Context has to outlive these widgets.
    return new TabStrip(dpi, parent, [&cx, h](int index) {
      if (!cx.syncing) ControlActions(cx.wm).PickTab(h, index);
    });
  }
  if (Is(w, kListViewClass)) {
    auto* list = MakeScaled<Scaled<QTreeWidget>>(dpi, font, parent);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->header()->setSectionsClickable(true);
    // Rows are reported by top-level index. This matches the model's rows because
    // SyncCommonControl rebuilds the items from state->rows in order.
    QObject::connect(list, &QTreeWidget::itemClicked, list, [&cx, h, list](QTreeWidgetItem* item) {
      if (!cx.syncing) ControlActions(cx.wm).SelectRow(h, list->indexOfTopLevelItem(item));
    });
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, list,
                     [&cx, h, list](QTreeWidgetItem* item) {
                       if (!cx.syncing) {
                         ControlActions(cx.wm).ActivateRow(h, list->indexOfTopLevelItem(item));
                       }
                     });
    // Header clicks are reported as column indexes on the list view window h, not on the header
    // window.
    QObject::connect(list->header(), &QHeaderView::sectionClicked, list, [&cx, h](int column) {
      if (!cx.syncing) ControlActions(cx.wm).ClickColumn(h, column);
    });
    return list;
  }
  if (Is(w, kCommandBarClass)) {
    auto* bar = MakeScaled<Scaled<QWidget>>(dpi, font, parent);
    bar->setObjectName(QStringLiteral("commandBar"));
    bar->setStyleSheet(QStringLiteral("#commandBar { background: #d4d8e0; }"));
    return bar;
  }
  // Only multi-line edits are made here; other edits get null from this function.
  if (Is(w, kEditClass) && (w.style & ES_MULTILINE)) {
    auto* edit = MakeScaled<Scaled<QPlainTextEdit>>(dpi, font, parent);
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [&cx, h, edit] {
      // Each change sends the whole text to the model, not just the difference.
      if (!cx.syncing) cx.user.TypeText(h, edit->toPlainText().toStdU16String());
    });
    return edit;
  }
  if (Is(w, kButtonClass) && (w.style & BS_TYPEMASK) == BS_OWNERDRAW) {
    auto* b = MakeScaled<CaptionButton>(dpi, font, cx, h, parent);
    QObject::connect(b, &QPushButton::clicked, b, [&cx, h] {
      if (!cx.syncing) cx.user.Click(h);
    });
    return b;
  }
  return nullptr;
}

bool SyncCommonControl(Context& cx, const Window& w, QWidget* widget) {
  const Rect& r = w.rect;
  if (auto* tabs = dynamic_cast<TabStrip*>(widget)) {
    const auto* state = dynamic_cast<const TabState*>(w.extra.get());
    // With no tab state yet, the widget is left as it is but still counts as handled.
    if (!state) return true;
    // Only the row of tabs at the control's bottom is the tab bar; above it are the pages.
    int row = cx.wm.screen().Scale(kTabRowHeight);
    widget->setGeometry(r.left, r.bottom - row, r.Width(), row);
    widget->setVisible(w.Visible());
    widget->setEnabled(w.Enabled());
    std::vector<QString> texts;
    for (const auto& item : state->items) texts.push_back(Q(item));
    // Tab labels are given no font handle, only the scaled default size, while the list and the
    // edit use the window's own font.
    tabs->Show(texts, state->selection, FontFor(cx.wm, 0, cx.wm.screen().Scale(11)));
    // raise() keeps the tab bar above its sibling widgets.
    widget->raise();
    return true;
  }
  if (auto* list = qobject_cast<QTreeWidget*>(widget)) {
    const auto* state = dynamic_cast<const ListViewState*>(w.extra.get());
    if (!state) return true;
    widget->setGeometry(r.left, r.top, r.Width(), r.Height());
    widget->setVisible(w.Visible());
    widget->setEnabled(w.Enabled());
    widget->setFont(FontFor(cx.wm, w.font, cx.wm.screen().Scale(11)));
    const Window* headerWindow = cx.wm.Find(state->header);
    const auto* header =
        headerWindow ? dynamic_cast<const HeaderState*>(headerWindow->extra.get()) : nullptr;
    QStringList labels;
    int sorted = -1;
    bool descending = false;
    if (header) {
      for (size_t c = 0; c < header->columns.size(); ++c) {
        labels << Q(header->columns[c].text);
        // A column flagged HDF_BITMAP_ON_RIGHT marks the sort column, and a nonzero image means
        // descending order. If several columns are flagged, the last one wins.
        if (header->columns[c].format & HDF_BITMAP_ON_RIGHT) {
          sorted = static_cast<int>(c);
          descending = header->columns[c].image != 0;
        }
      }
    }
    // At least one column is kept, so a list with no header still shows each row's first text.
    list->setColumnCount(std::max<int>(1, static_cast<int>(labels.size())));
    list->setHeaderLabels(labels);
    if (header) {
      for (size_t c = 0; c < header->columns.size(); ++c) {
        // A width of zero or less leaves Qt's own width for that column.
        if (header->columns[c].width > 0) {
          list->setColumnWidth(static_cast<int>(c), header->columns[c].width);
        }
      }
    }
    list->header()->setSortIndicatorShown(sorted >= 0);
    if (sorted >= 0) {
      list->header()->setSortIndicator(sorted,
                                       descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    // Every sync clears the items and refills them from the model's rows.
    list->clear();
    for (const ListViewRow& row : state->rows) {
      QStringList texts;
      for (const auto& t : row.texts) texts << Q(t);
      list->addTopLevelItem(new QTreeWidgetItem(texts));
    }
    if (state->selection >= 0) list->setCurrentItem(list->topLevelItem(state->selection));
    return true;
  }
  if (widget->objectName() == QStringLiteral("commandBar")) {
    widget->setGeometry(r.left, r.top, r.Width(), r.Height());
    widget->setVisible(w.Visible());
    const auto* state = dynamic_cast<const CommandBarState*>(w.extra.get());
    // deleteLater leaves the deletion to the event loop, so the old buttons stay valid until their
    // pending events have run.
    for (QObject* old : widget->children()) old->deleteLater();
    // Buttons are laid out left to right at their natural width and the bar's full height.
    // Example: widths 40 and 55 put the second button at x=40 and a third at x=95.
    int x = 0;
    if (state) {
      for (const MenuItem& item : state->menu.items) {
        auto* b = MakeScaled<Scaled<QPushButton>>(cx.wm.screen().dpi, cx.wm.screen().Scale(11),
                                                  Q(item.text), widget);
        b->setFlat(true);
        b->setEnabled(item.enabled);
        b->adjustSize();
        b->move(x, 0);
        b->resize(b->width(), r.Height());
        x += b->width();
        int command = item.command;
        Hwnd bar = w.hwnd;
        // command and bar are copied into each lambda, so every button reports its own menu
        // command.
        QObject::connect(b, &QPushButton::clicked, b, [&cx, bar, command] {
          ControlActions(cx.wm).ChooseBarCommand(bar, command);
        });
        b->show();
      }
    }
    return true;
  }
  if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
    widget->setGeometry(r.left, r.top, r.Width(), r.Height());
    widget->setVisible(w.Visible());
    widget->setEnabled(w.Enabled());
    widget->setFont(FontFor(cx.wm, w.font, cx.wm.screen().Scale(11)));
    // The text is replaced only when it differs. This keeps the cursor in place and avoids a
    // textChanged for text the model already holds.
    if (edit->toPlainText().toStdU16String() != w.text) edit->setPlainText(Q(w.text));
    edit->setReadOnly((w.style & ES_READONLY) != 0);
    return true;
  }
  // Caption buttons have no model text to copy; update() makes them repaint from the owner's
  // drawing.
  if (dynamic_cast<CaptionButton*>(widget)) {
    widget->setGeometry(r.left, r.top, r.Width(), r.Height());
    widget->setVisible(w.Visible());
    widget->setEnabled(w.Enabled());
    widget->update();
    return true;
  }
  return false;
}

}  // namespace zorvex::platform::ui::qt
