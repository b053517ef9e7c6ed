// The Qt 6 Widgets renderer. The whole phone is one widget of the screen's size: a title bar
// at the top (the foreground dialog's title and its Done button), the dialogs in between and
// the menu bar with the two soft keys at the bottom. Widgets are painted from the model when
// the UI thread's loop is about to wait; their signals become user actions.
#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_scaled.h"
#include "ui/qt/qt_tab_strip.h"
#include "ui/qt/qt_text_fit.h"
#include "ui/renderer.h"
#include "ui/window_manager.h"

namespace zorvex::platform::ui::qt {

namespace {

// One application for the life of the process: Qt cannot start a second one safely.
void EnsureApplication() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "zorvex";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

// The phone's keys from the keyboard, for what no widget takes itself (an edit field takes its
// typing): F1 and F2 are the soft keys, the arrows, Enter, Escape and Backspace themselves,
// digits and letters their keys, and '*', '#', '+' or ',' the character they type.
class KeyboardKeys final : public QObject {
 public:
  explicit KeyboardKeys(Context& cx) : cx_(cx) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    static const std::map<int, uint32_t> kNamed = {
        {Qt::Key_F1, VK_TSOFT1},     {Qt::Key_F2, VK_TSOFT2},    {Qt::Key_Up, VK_UP},
        {Qt::Key_Down, VK_DOWN},     {Qt::Key_Left, VK_LEFT},    {Qt::Key_Right, VK_RIGHT},
        {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Escape, VK_ESCAPE},
        {Qt::Key_Backspace, VK_BACK}};
    if (auto it = kNamed.find(key->key()); it != kNamed.end()) {
      cx_.user.PressKey(it->second);
      return true;
    }
    QString text = key->text();
    if (text.size() != 1) return false;
    char16_t c = text.at(0).toUpper().unicode();
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) {
      cx_.user.PressKey(c);
    } else if (c == u'*' || c == u'#' || c == u'+' || c == u',') {
      cx_.user.TypeCharacter(c);
    } else {
      return false;
    }
    return true;
  }

 private:
  Context& cx_;
};

class QtRenderer final : public Renderer {
 public:
  ~QtRenderer() override { screen_.reset(); }

  const char* Name() const override { return "qt"; }

  void Attach(WindowManager& wm) override {
    EnsureApplication();
    wm_ = &wm;
    cx_ = std::make_unique<Context>(wm);
    dispatcher_ = QAbstractEventDispatcher::instance(QThread::currentThread());
    BuildScreen();
  }

  void WindowChanged(Hwnd, Change) override { dirty_ = true; }

  void Wait(int timeoutMs) override {
    if (dirty_) SyncAll();
    if (woken_.exchange(false) || timeoutMs == 0) {
      QCoreApplication::processEvents();
      return;
    }
    std::unique_ptr<QTimer> timer;
    if (timeoutMs > 0) {
      timer = std::make_unique<QTimer>();
      timer->setSingleShot(true);
      timer->start(timeoutMs);  // its event ends the wait
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    woken_ = false;
  }

  void Wake() override {
    woken_ = true;
    if (dispatcher_) dispatcher_->wakeUp();
  }

  bool SaveImage(Hwnd topLevel, const std::string& pngPath) override {
    SyncAll();
    auto page = pages_.find(topLevel);
    if (page == pages_.end()) return false;
    page->second.frame->raise();
    QCoreApplication::processEvents();
    return screen_->grab().save(QString::fromStdString(pngPath), "PNG");
  }

  std::vector<std::string> TextsCut(Hwnd topLevel) override {
    SyncAll();
    // Judged as drawn: a picture lays out and paints every widget first.
    if (auto page = pages_.find(topLevel); page != pages_.end()) page->second.frame->raise();
    QCoreApplication::processEvents();
    screen_->grab();
    std::vector<std::string> cut;
    auto check = [&cut](const QWidget* widget, const std::string& what) {
      if (!widget || !widget->isVisible()) return;
      if (auto* tabs = dynamic_cast<const TabStrip*>(widget)) {
        if (!tabs->AllWhole()) cut.push_back(what + ": a tab");
        return;
      }
      if (!TextShowsWhole(*widget)) {
        QString text;
        if (auto* b = qobject_cast<const QAbstractButton*>(widget)) text = b->text();
        if (auto* l = qobject_cast<const QLabel*>(widget)) text = l->text();
        cut.push_back(what + ": \"" + text.toStdString() + "\"");
      }
    };
    if (auto page = pages_.find(topLevel); page != pages_.end()) {
      for (const auto& [hwnd, widget] : page->second.controls) {
        check(widget, "control " + std::to_string(wm_->GetDlgCtrlID(hwnd)));
      }
    }
    // The title's box leaves room for the Done button, as SyncBars fits it.
    const Screen& s = wm_->screen();
    int titleRoom = s.width - s.Scale(6) - (done_->isVisible() ? done_->width() + s.Scale(6) : 0);
    if (!TextFitsBox(title_->font(), title_->text(), {titleRoom, s.TopBarHeight()}, false)) {
      cut.push_back("title: \"" + title_->text().toStdString() + "\"");
    }
    for (QPushButton* key : softKeys_) check(key, "soft key");
    return cut;
  }

  bool TapWidget(Hwnd hwnd) override {
    SyncAll();
    if (auto page = pages_.find(hwnd); page != pages_.end()) {
      if (wm_->GetForegroundWindow() != hwnd || !done_->isVisible()) return false;
      done_->click();
      return true;
    }
    for (auto& [top, page] : pages_) {
      auto it = page.controls.find(hwnd);
      if (it == page.controls.end()) continue;
      auto* button = qobject_cast<QAbstractButton*>(it->second);
      if (!button || !button->isEnabled()) return false;
      button->click();
      return true;
    }
    return false;
  }

 private:
  struct Page {
    QFrame* frame = nullptr;
    std::map<Hwnd, QWidget*> controls;
  };

  void BuildScreen() {
    const Screen& s = wm_->screen();
    screen_ = std::make_unique<QWidget>();
    screen_->setFixedSize(s.width, s.height);
    screen_->setWindowTitle(QStringLiteral("Zorvex phone"));
    screen_->setStyleSheet(QStringLiteral("background: white;"));
    screen_->setFocusPolicy(Qt::StrongFocus);
    keys_ = std::make_unique<KeyboardKeys>(*cx_);
    screen_->installEventFilter(keys_.get());
    barFont_ = QFont(QStringLiteral("DejaVu Sans"));
    barFont_.setPixelSize(s.Scale(12));
    barFont_.setBold(true);
    const QFont& barFont = barFont_;

    title_ = MakeScaled<Scaled<QLabel>>(s.dpi, s.Scale(12), screen_.get());
    title_->setGeometry(0, 0, s.width, s.TopBarHeight());
    title_->setFont(barFont);
    title_->setIndent(s.Scale(6));
    title_->setStyleSheet(QStringLiteral("background: #1b3a73; color: white;"));
    done_ =
        MakeScaled<Scaled<QPushButton>>(s.dpi, s.Scale(12), QStringLiteral("ok"), screen_.get());
    int doneWidth = s.Scale(30);
    done_->setGeometry(s.width - doneWidth - s.Scale(3), s.Scale(3), doneWidth,
                       s.TopBarHeight() - s.Scale(6));
    done_->setFont(barFont);
    done_->setStyleSheet(QStringLiteral(
        "background: #2f5aa8; color: white; border: 1px solid white; border-radius: 3px;"));
    QObject::connect(done_, &QPushButton::clicked, done_, [this] {
      if (Hwnd fg = wm_->GetForegroundWindow()) cx_->user.ClickDone(fg);
    });

    menuBar_ = new QWidget(screen_.get());
    menuBar_->setGeometry(0, s.height - s.MenuBarHeight(), s.width, s.MenuBarHeight());
    menuBar_->setStyleSheet(QStringLiteral("background: #d4d8e0;"));
    for (int side = 0; side < 2; ++side) {
      auto* key = MakeScaled<Scaled<QPushButton>>(s.dpi, s.Scale(12), menuBar_);
      key->setGeometry(side * s.width / 2, 0, s.width / 2, s.MenuBarHeight());
      key->setFont(barFont);
      key->setFlat(true);
      key->setStyleSheet(QStringLiteral("color: #1b3a73; border: none;"));
      QObject::connect(key, &QPushButton::clicked, key, [this, side] {
        if (Hwnd fg = wm_->GetForegroundWindow()) {
          cx_->user.PressSoftKey(fg, side == 0 ? SoftKey::kLeft : SoftKey::kRight);
        }
      });
      softKeys_[side] = key;
    }
  }

  void SyncAll() {
    cx_->syncing = true;
    std::set<Hwnd> alive;
    bool anyShown = false;
    for (Hwnd top : wm_->TopLevelWindows()) {
      const Window* w = wm_->Find(top);
      if (!w) continue;
      alive.insert(top);
      anyShown |= w->Visible();
      SyncPage(*w, pages_[top]);
    }
    for (auto it = pages_.begin(); it != pages_.end();) {
      if (alive.count(it->first)) {
        ++it;
        continue;
      }
      // Hidden at once: a deferred delete waits for the event loop, and a picture taken
      // before that would still show the closed window.
      it->second.frame->hide();
      it->second.frame->deleteLater();  // never under a signal that is still running
      it = pages_.erase(it);
    }
    RaiseInOrder();
    SyncBars();
    screen_->setVisible(anyShown);
    cx_->syncing = false;
    dirty_ = false;
  }

  void SyncPage(const Window& w, Page& page) {
    if (!page.frame) {
      page.frame = new QFrame(screen_.get());
      page.frame->setAutoFillBackground(true);
    }
    const Rect& r = w.rect;
    page.frame->setGeometry(r.left, r.top, r.Width(), r.Height());
    bool fullScreen = w.dialog && (w.dialog->shellFlags & SHIDIF_SIZEDLGFULLSCREEN);
    page.frame->setFrameShape(fullScreen ? QFrame::NoFrame : QFrame::Box);
    page.frame->setVisible(w.Visible());
    page.frame->setEnabled(w.Enabled());
    std::set<Hwnd> children;
    SyncChildren(w, page.frame, page, &children);
    for (auto it = page.controls.begin(); it != page.controls.end();) {
      if (children.count(it->first)) {
        ++it;
        continue;
      }
      if (it->second) it->second->deleteLater();
      it = page.controls.erase(it);
    }
  }

  // The controls of a window; a child dialog (a property-sheet page, a form inside another)
  // is a frame holding its own controls.
  void SyncChildren(const Window& w, QWidget* container, Page& page, std::set<Hwnd>* alive) {
    for (Hwnd c : w.children) {
      const Window* child = wm_->Find(c);
      if (!child) continue;
      alive->insert(c);
      QWidget*& widget = page.controls[c];
      if (child->dialog) {
        if (!widget) {
          auto* frame = new QFrame(container);
          frame->setAutoFillBackground(true);
          widget = frame;
        }
        const Rect& r = child->rect;
        widget->setGeometry(r.left, r.top, r.Width(), r.Height());
        widget->setVisible(child->Visible());
        widget->setEnabled(child->Enabled());
        SyncChildren(*child, widget, page, alive);
        continue;
      }
      if (!widget) widget = MakeControl(*cx_, *child, container);
      if (widget) SyncControl(*cx_, *child, widget);
    }
  }

  void RaiseInOrder() {
    Hwnd fg = wm_->GetForegroundWindow();
    for (auto& [top, page] : pages_) {
      const Window* w = wm_->Find(top);
      if (w && w->topmost && top != fg) page.frame->raise();
    }
    if (auto it = pages_.find(fg); it != pages_.end()) it->second.frame->raise();
    title_->raise();
    done_->raise();
    menuBar_->raise();
  }

  void SyncBars() {
    Hwnd fg = wm_->GetForegroundWindow();
    const Window* w = wm_->Find(fg);
    title_->setText(w ? Q(w->text) : QString());
    done_->setVisible(w && w->dialog && (w->dialog->shellFlags & SHIDIF_DONEBUTTON));
    // A long title shrinks to fit beside the Done button.
    const Screen& s = wm_->screen();
    int titleRoom = s.width - s.Scale(6) - (done_->isVisible() ? done_->width() + s.Scale(6) : 0);
    title_->setFont(FitText(barFont_, title_->text(), {titleRoom, s.TopBarHeight()}, false).font);
    const Window* bar = wm_->Find(wm_->MenuBarOf(fg));
    const MenuBarState* menu = bar ? bar->menuBar.get() : nullptr;
    for (int side = 0; side < 2; ++side) {
      bool present = menu && static_cast<int>(menu->menu.items.size()) > side;
      softKeys_[side]->setVisible(present);
      if (!present) continue;
      const MenuItem& item = menu->menu.items[side];
      softKeys_[side]->setText(Q(item.text));
      softKeys_[side]->setFont(
          FitText(barFont_, softKeys_[side]->text(), TextBoxOf(*softKeys_[side]), false).font);
      softKeys_[side]->setEnabled(item.enabled && w->Enabled());
    }
    if (menu && menu->openPopup >= 0 && popupFor_ != bar->hwnd) ShowPopup(*bar);
  }

  void ShowPopup(const Window& bar) {
    const MenuBarState& state = *bar.menuBar;
    popupFor_ = bar.hwnd;
    const Screen& s = wm_->screen();
    auto* popup = MakeScaled<Scaled<QMenu>>(s.dpi, s.Scale(12), screen_.get());
    popup->setAttribute(Qt::WA_DeleteOnClose);
    Hwnd owner = state.owner;
    for (const MenuItem& item : state.menu.items[static_cast<size_t>(state.openPopup)].children) {
      QAction* a = popup->addAction(Q(item.text));
      a->setEnabled(item.enabled);
      int command = item.command;
      QObject::connect(a, &QAction::triggered, popup,
                       [this, owner, command] { cx_->user.ChooseMenuCommand(owner, command); });
    }
    Hwnd barHwnd = bar.hwnd;
    QObject::connect(popup, &QMenu::aboutToHide, popup, [this, barHwnd] {
      popupFor_ = kNoWindow;
      // Dismissed without a choice (a tap beside it, Escape): the menu closes in the model too,
      // as Escape closes it, or the next paint would open it again. A choice has closed it.
      QTimer::singleShot(0, screen_.get(), [this, barHwnd] {
        const Window* b = wm_->Find(barHwnd);
        if (b && b->menuBar && b->menuBar->openPopup >= 0 &&
            wm_->MenuBarOf(wm_->GetForegroundWindow()) == barHwnd) {
          cx_->user.PressKey(VK_ESCAPE);
        }
      });
    });
    QPushButton* key = softKeys_[state.openPopup == 0 ? 0 : 1];
    popup->popup(key->mapToGlobal(QPoint(0, -popup->sizeHint().height())));
  }

  WindowManager* wm_ = nullptr;
  std::unique_ptr<Context> cx_;
  std::unique_ptr<KeyboardKeys> keys_;
  std::unique_ptr<QWidget> screen_;
  QLabel* title_ = nullptr;
  QPushButton* done_ = nullptr;
  QWidget* menuBar_ = nullptr;
  QPushButton* softKeys_[2] = {nullptr, nullptr};
  QFont barFont_;
  std::map<Hwnd, Page> pages_;
  QAbstractEventDispatcher* dispatcher_ = nullptr;
  std::atomic<bool> woken_{false};
  bool dirty_ = true;
  Hwnd popupFor_ = kNoWindow;
};

bool DisplayAvailable() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

}  // namespace

}  // namespace zorvex::platform::ui::qt

// The entry point the platform library looks up after loading this library. Null when no
// display can be reached (Qt would abort the process instead of failing).
extern "C" __attribute__((visibility("default"))) zorvex::platform::ui::Renderer*
ZorvexCreateQtRenderer() {
  if (!zorvex::platform::ui::qt::DisplayAvailable()) return nullptr;
  return new zorvex::platform::ui::qt::QtRenderer();
}
