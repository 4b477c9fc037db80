// What the image browser shows in place of an empty list: why it is empty, or the first-run
// welcome, with a way to the settings.
#include "ui/browsernotice.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a centred message with two buttons below it and switches them between two states.
// showReason() gives a text and an optional settings button; showWelcome() gives the first steps
// and both buttons. The constructor leaves the message and the first button without text, so one
// of the two has to be called before the notice is shown. Either button emits settingsRequested.
BrowserNotice::BrowserNotice(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("browserNotice"));
    message = new QLabel(this);
    message->setObjectName(QStringLiteral("browserNoticeText"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folderButton = new QPushButton(this);
    folderButton->setObjectName(QStringLiteral("noticeFolderButton"));
    portButton = new QPushButton(tr("Choose the Board's &Port..."), this);
    portButton->setObjectName(QStringLiteral("noticePortButton"));
    auto* layout = new QVBoxLayout(this);
    // Equal stretches above and below keep the group in the vertical middle.
    layout->addStretch(1);
    layout->addWidget(message);
    layout->addWidget(folderButton, 0, Qt::AlignHCenter);
    layout->addWidget(portButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(folderButton, &QPushButton::clicked, this, &BrowserNotice::settingsRequested);
    connect(portButton, &QPushButton::clicked, this, &BrowserNotice::settingsRequested);
}

void BrowserNotice::showReason(const QString& text, bool showSettings)
{
    message->setText(text);
    // Set on each call, because showWelcome() gives the same button another label.
    folderButton->setText(tr("Open &Settings..."));
    folderButton->setVisible(showSettings);
    portButton->hide();
}

void BrowserNotice::showWelcome()
{
    message->setText(tr("<p><b>Welcome to KORVENT.</b></p>"
                        "<p>1. Choose the folder that holds your disk images and programs.</p>"
                        "<p>2. Plug the board into a USB port and choose its serial port.</p>"
                        "<p>Then the computer's LOAD and SAVE on device 8 reach that folder.</p>"));
    folderButton->setText(tr("Choose the &Image Folder..."));
    // Shown explicitly, since an earlier showReason() may have hidden both buttons.
    folderButton->show();
    portButton->show();
}

QString BrowserNotice::text() const
{
    // Returns the text as it was set, so after showWelcome() it includes the markup.
    return message->text();
}
