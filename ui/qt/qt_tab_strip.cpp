/*
 * A row of tabs at the bottom of a page that shows only whole tabs, moved so the selected tab is
 * visible, with its own back and forward arrows when the tabs do not fit. Two bars work together:
 * the hidden measure_ holds every tab so their widths are known, while bar_ shows only the slice
 * starting at first_. Show stores the texts, selection and font and lays out again only when one
 * of them changed, and resizing also lays out. Clicks report an absolute index through picked_ and
 * change nothing themselves; the caller's next Show moves the selection. AllWhole checks the
 * laid-out result.
 */
#include "ui/qt/qt_tab_strip.h"

#include <QResizeEvent>
#include <algorithm>

namespace zorvex::platform::ui::qt {

// A tab bar that tells its tabs' widths.
class TabStrip::Bar : public Scaled<QTabBar> {
 public:
  Bar(int dpi, QWidget* parent) : Scaled<QTabBar>(parent) {
    SetDpi(dpi);
    setShape(QTabBar::RoundedSouth);  // the phone's tabs sit at the bottom
    setExpanding(false);
    setUsesScrollButtons(false);  // whole tabs only: the arrows are the strip's own
    setElideMode(Qt::ElideNone);
    setDrawBase(false);
  }
  int TabWidth(int index) const { return tabSizeHint(index).width(); }
  // Makes the bar hold texts[from, to): it removes extra tabs from the end, renames those that
  // differ and appends the missing ones, so unchanged tabs are not recreated.
  void SetTexts(const std::vector<QString>& texts, size_t from, size_t to) {
    const int n = static_cast<int>(to - from);
    while (count() > n) removeTab(count() - 1);
    for (int i = 0; i < n; ++i) {
      const QString& text = texts[from + static_cast<size_t>(i)];
      if (i >= count()) {
        addTab(text);
      } else if (tabText(i) != text) {
        setTabText(i, text);
      }
    }
  }
};

TabStrip::TabStrip(int dpi, QWidget* parent, std::function<void(int)> picked)
    : Scaled<QWidget>(parent), picked_(std::move(picked)) {
  SetDpi(dpi);
  bar_ = new Bar(dpi, this);
  measure_ = new Bar(dpi, this);
  measure_->hide();
  QObject::connect(bar_, &QTabBar::tabBarClicked, bar_, [this](int index) {
    // The bar's index counts from the first shown tab, so first_ turns it into an index of all
    // tabs.
    if (index >= 0) picked_(first_ + index);
  });
  for (int step : {-1, 1}) {
    auto* arrow = new Scaled<QToolButton>(this);
    arrow->SetDpi(dpi);
    arrow->setArrowType(step < 0 ? Qt::LeftArrow : Qt::RightArrow);
    arrow->setAutoRaise(true);
    QObject::connect(arrow, &QToolButton::clicked, arrow, [this, step] {
      // The arrows step from the selected tab, not from the row's start, and steps past either end
      // are ignored.
      int to = selection_ + step;
      if (to >= 0 && to < static_cast<int>(texts_.size())) picked_(to);
    });
    (step < 0 ? back_ : forward_) = arrow;
  }
}

void TabStrip::Show(const std::vector<QString>& texts, int selection, const QFont& font) {
  if (texts == texts_ && selection == selection_ && font == bar_->font()) return;
  texts_ = texts;
  selection_ = selection;
  for (QWidget* w :
       {static_cast<QWidget*>(this), static_cast<QWidget*>(bar_), static_cast<QWidget*>(measure_),
        static_cast<QWidget*>(back_), static_cast<QWidget*>(forward_)}) {
    w->setFont(font);
  }
  measure_->SetTexts(texts_, 0, texts_.size());
  Layout();
}

void TabStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

void TabStrip::Layout() {
  const int n = static_cast<int>(texts_.size()), h = height();
  std::vector<int> widths(texts_.size());
  int all = 0;
  // Widths come from measure_, which holds every tab, including those not shown in bar_.
  for (int i = 0; i < n; ++i) all += widths[static_cast<size_t>(i)] = measure_->TabWidth(i);
  const bool arrows = all > width();
  // Arrows are two thirds of the height wide, at least 1. For example, height 30 and width 240
  // give 20-pixel arrows and 200 pixels of room for tabs.
  const int arrow = arrows ? std::max(h * 2 / 3, 1) : 0;
  const int room = width() - 2 * arrow;
  // The last tab that is whole from `from` on.
  auto lastFrom = [&](int from) {
    int used = 0, last = from - 1;
    // Returns from - 1 when even the first tab does not fit.
    for (int i = from; i < n && used + widths[static_cast<size_t>(i)] <= room; ++i) {
      used += widths[static_cast<size_t>(i)];
      last = i;
    }
    return last;
  };
  // The row moves as little as it must to show the picked tab, and leaves no room unused at
  // its end while tabs before it would fit there.
  first_ = std::clamp(first_, 0, std::max(0, n - 1));
  if (selection_ >= 0 && selection_ < n) {
    if (selection_ < first_) first_ = selection_;
    while (first_ < selection_ && lastFrom(first_) < selection_) ++first_;
  }
  while (first_ > 0 && lastFrom(first_ - 1) >= n - 1) --first_;
  // Shows at least tab first_, even when it is wider than the room. With no tabs, this gives last
  // = -1 and an empty bar.
  const int last = std::max(lastFrom(first_), std::min(first_, n - 1));
  bar_->SetTexts(texts_, static_cast<size_t>(first_), static_cast<size_t>(last + 1));
  int used = 0;
  for (int i = first_; i <= last; ++i) used += widths[static_cast<size_t>(i)];
  if (selection_ >= first_ && selection_ <= last) bar_->setCurrentIndex(selection_ - first_);
  bar_->setGeometry(0, 0, std::min(used, room), h);
  back_->setVisible(arrows);
  forward_->setVisible(arrows);
  // The arrows follow the selection's position among all tabs, not the shown slice.
  back_->setEnabled(selection_ > 0);
  forward_->setEnabled(selection_ >= 0 && selection_ < n - 1);
  back_->setGeometry(width() - 2 * arrow, 0, arrow, h);
  forward_->setGeometry(width() - arrow, 0, arrow, h);
}

bool TabStrip::AllWhole() const {
  const int n = static_cast<int>(texts_.size());
  if (n == 0) return true;
  // A selected tab outside the shown slice counts as not whole.
  if (selection_ >= 0 && selection_ < n &&
      (selection_ < first_ || selection_ >= first_ + bar_->count())) {
    return false;
  }
  if (bar_->geometry().right() >= width()) return false;
  for (int i = 0; i < bar_->count(); ++i) {
    QRect r = bar_->tabRect(i);
    // Each shown tab must lie inside the bar and carry its own text.
    if (r.left() < 0 || r.right() >= bar_->width() || bar_->tabText(i) != texts_[first_ + i]) {
      return false;
    }
  }
  return true;
}

}  // namespace zorvex::platform::ui::qt
