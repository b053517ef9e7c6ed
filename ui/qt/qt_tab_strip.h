// The row of tabs at the bottom of a property sheet. A phone's screen is too narrow for all
// of a sheet's tabs at once: the row shows only whole tabs, the picked one always among them,
// and two arrows at its end pick the tab before or after it (as the phone's left and right
// keys do), bringing the next ones into view.
#pragma once

#include <QTabBar>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "ui/qt/qt_scaled.h"

namespace zorvex::platform::ui::qt {

class TabStrip : public Scaled<QWidget> {
 public:
  // picked(index) is called when the person taps a tab or an arrow.
  TabStrip(int dpi, QWidget* parent, std::function<void(int)> picked);

  // Shows the texts, with `selection` picked and in view.
  void Show(const std::vector<QString>& texts, int selection, const QFont& font);
  // Whether every tab on show is whole and the picked one is on show.
  bool AllWhole() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Bar;
  void Layout();

  std::function<void(int)> picked_;
  Bar* bar_ = nullptr;      // the tabs on show: texts_[first_] and on
  Bar* measure_ = nullptr;  // never shown: every tab, for its width
  QToolButton* back_ = nullptr;
  QToolButton* forward_ = nullptr;
  std::vector<QString> texts_;
  int first_ = 0;
  int selection_ = -1;
};

}  // namespace zorvex::platform::ui::qt
