// The main window (shell until the window issue fills it).
#include "ui/mainwindow.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Arduino To IEC Host"));
    resize(634, 609);
}

void MainWindow::checkVersion() {}
