// The baseline of the settings start-up benchmark: a bare Qt Widgets program that shows a
// sheet of the settings' size and kind, five tabs along the bottom with the General page's
// controls on the first (banner, title, the calling switch, the profile list and its three
// buttons), and nothing read from anywhere. It says "shown" once the sheet has been painted, then
// ends.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

// Says "shown" after the sheet's first paint has been done, then ends the program.
class FirstPaint : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QMetaObject::invokeMethod(
          qApp,
          [] {
            std::printf("shown\n");
            std::fflush(stdout);
            QCoreApplication::quit();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  bool seen_ = false;
};

// The General page: a banner picture under its title, the calling switch, the profile list and
// its buttons, empty.
QWidget* GeneralPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  QPixmap banner(240, 40);
  banner.fill(Qt::darkBlue);
  auto* picture = new QLabel;
  picture->setPixmap(banner);
  layout->addWidget(picture);
  auto* title = new QLabel(QStringLiteral("General"));
  QFont font = title->font();
  font.setPixelSize(18);
  font.setWeight(QFont::DemiBold);
  title->setFont(font);
  layout->addWidget(title);
  auto* calling = new QHBoxLayout;
  calling->addWidget(new QLabel(QStringLiteral("Calling:")));
  calling->addWidget(new QRadioButton(QStringLiteral("Enable")));
  calling->addWidget(new QRadioButton(QStringLiteral("Disable")));
  layout->addLayout(calling);
  layout->addWidget(new QLabel(QStringLiteral("Calling card:")));
  layout->addWidget(new QComboBox);
  auto* buttons = new QHBoxLayout;
  for (const char* text : {"New...", "Edit...", "Delete"}) {
    buttons->addWidget(new QPushButton(QString::fromLatin1(text)));
  }
  layout->addLayout(buttons);
  layout->addStretch();
  return page;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "usage: bare_qt_sheet\n\nShows a bare five-tab Qt sheet, prints \"shown\" once it has "
        "been painted, and ends.\n");
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QDialog sheet;
  sheet.setWindowTitle(QStringLiteral("Zorvex 1.0"));
  sheet.setFixedSize(240, 320);
  auto* layout = new QVBoxLayout(&sheet);
  auto* tabs = new QTabWidget;
  tabs->setTabPosition(QTabWidget::South);
  tabs->addTab(GeneralPage(), QStringLiteral("General"));
  for (const char* title : {"Card settings", "Phone settings", "Update", "About"}) {
    tabs->addTab(new QWidget, QString::fromLatin1(title));
  }
  layout->addWidget(tabs);
  auto* menu = new QHBoxLayout;
  menu->addWidget(new QPushButton(QStringLiteral("Done")));
  menu->addWidget(new QPushButton(QStringLiteral("Cancel")));
  layout->addLayout(menu);
  FirstPaint firstPaint;
  sheet.installEventFilter(&firstPaint);
  sheet.show();
  return QApplication::exec();
}
