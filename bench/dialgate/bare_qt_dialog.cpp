// The baseline of the start-up benchmark: a bare Qt Widgets program that shows a dialog of the
// call-time dialog's size and kind (labels, three combo boxes, two radio buttons, a button),
// says "shown" once it is on screen and ends.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <cstdio>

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
  dialog.show();
  QCoreApplication::processEvents();
  std::printf("shown\n");
  std::fflush(stdout);
  return 0;
}
