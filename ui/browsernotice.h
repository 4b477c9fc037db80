// What the image browser shows in place of an empty list: why it is empty, or the first-run
// welcome, with a way to the settings.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

class BrowserNotice : public QWidget
{
    Q_OBJECT
public:
    explicit BrowserNotice(QWidget* parent = nullptr);

    // A reason for an empty list, with one button to the settings when showSettings is set.
    void showReason(const QString& text, bool showSettings);
    // The steps of a first start: the image folder, then the board and its port.
    void showWelcome();
    QString text() const;

signals:
    void settingsRequested();

private:
    QLabel* message = nullptr;
    QPushButton* folderButton = nullptr;
    QPushButton* portButton = nullptr;
};
