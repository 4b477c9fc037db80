// The disk set controls beside the mounted image's name.
#include "ui/disksetcontrols.h"

#include "session/drivesession.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

namespace {
// The button takes its icon and its click from the action. Text and shortcut are read here, so the
// action must have both before the call.
QToolButton* buttonFor(QAction* action, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setDefaultAction(action);
    // The text comes back as a copy, so "&Previous Disk" is read out as "Previous Disk" while the
    // action keeps its menu mnemonic.
    button->setAccessibleName(action->text().remove(QLatin1Char('&')));
    button->setToolTip(QStringLiteral("%1 (%2)").arg(
        button->accessibleName(), action->shortcut().toString(QKeySequence::NativeText)));
    return button;
}
} // namespace

DiskSetControls::DiskSetControls(QWidget* parent) : QWidget(parent)
{
    previous = new QAction(style()->standardIcon(QStyle::SP_MediaSkipBackward),
                           tr("&Previous Disk"), this);
    previous->setObjectName(QStringLiteral("actionPreviousDisk"));
    previous->setShortcut(QKeySequence(QStringLiteral("Ctrl+PgUp")));
    next = new QAction(style()->standardIcon(QStyle::SP_MediaSkipForward), tr("&Next Disk"), this);
    next->setObjectName(QStringLiteral("actionNextDisk"));
    next->setShortcut(QKeySequence(QStringLiteral("Ctrl+PgDown")));

    position = new QLabel(this);
    position->setObjectName(QStringLiteral("diskOfSet"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(position);
    QToolButton* previousButton = buttonFor(previous, this);
    previousButton->setObjectName(QStringLiteral("previousDisk"));
    layout->addWidget(previousButton);
    QToolButton* nextButton = buttonFor(next, this);
    nextButton->setObjectName(QStringLiteral("nextDisk"));
    layout->addWidget(nextButton);

    // No set is known yet, so everything starts hidden. This comes last because it uses the label
    // and both actions.
    showDisk(0, 0);
}

void DiskSetControls::follow(DriveSession& session)
{
    // With the session as context object, the connection ends when the session is destroyed, and
    // the captured reference is not used after that.
    connect(previous, &QAction::triggered, &session, [&session] { session.previousDisk(); });
    connect(next, &QAction::triggered, &session, [&session] { session.nextDisk(); });
    // A step does not touch the label itself; the new position arrives through this signal.
    connect(&session, &DriveSession::diskOfSetChanged, this, &DiskSetControls::showDisk);
}

void DiskSetControls::showDisk(int disk, int count)
{
    const bool inSet = count > 0;
    // Disk 2 with a count of 3 reads "disk 2 of 3"; a count of 0 means no set and empties the
    // label.
    position->setText(inSet ? tr("disk %1 of %2").arg(disk).arg(count) : QString());
    // Hiding the widget alone would leave the actions in a menu, with their shortcuts live, so
    // each action is hidden as well.
    previous->setVisible(inSet);
    next->setVisible(inSet);
    setVisible(inSet);
}
