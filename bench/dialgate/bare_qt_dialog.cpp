// The baseline of the start-up benchmark: a bare Qt Widgets program that shows a dialog of the
// call-time dialog's size and kind (labels, three combo boxes, two radio buttons, a button),
// says "shown" once the dialog has been painted and ends, as Dialgate does under the
// benchmark.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <cstdio>

// Says "shown" after the dialog's first paint has been done, then ends the program.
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

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Orvane Zorvex"));
  dialog.setFixedSize(240, 320);
  auto* layout = new QVBoxLayout(&dialog);
  for (const char* label : {"Profile:", "Current location:", "Access number:"}) {
    layout->addWidget(new QLabel(QString::fromLatin1(label)));
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->addItem(QStringLiteral("Travel card"));
    layout->addWidget(combo);
  }
  layout->addWidget(new QRadioButton(QStringLiteral("International call")));
  layout->addWidget(new QRadioButton(QStringLiteral("Home call")));
  layout->addWidget(new QPushButton(QStringLiteral("Continue call without using calling card")));
  FirstPaint firstPaint;
  dialog.installEventFilter(&firstPaint);
  dialog.show();
  return QApplication::exec();
}
