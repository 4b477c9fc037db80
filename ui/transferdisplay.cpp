// The transfer display: the LOAD and SAVE echo and the progress label and bar, drawn together
// once per display interval.
#include "ui/transferdisplay.h"

#include "engine/statustable.h"
#include "session/appsettings.h"
#include "ui/screenview.h"

#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <climits>

TransferDisplay::TransferDisplay(QLabel& label, QProgressBar& bar, QBoxLayout& row,
                                 ScreenView& screen, const AppSettings& settings, QObject* parent)
    : QObject(parent), label(label), bar(bar), screen(screen), settings(settings)
{
    timer.setSingleShot(true);
    timer.setInterval(displayIntervalMs);
    connect(&timer, &QTimer::timeout, this, &TransferDisplay::show);
    // The label and the bar share their row half and half whatever the label says, so that
    // neither they nor the buttons beside them move as the texts change.
    label.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row.setStretchFactor(&label, 1);
    row.setStretchFactor(&bar, 1);
    // Kept in the layout while hidden, as it never is now: the row does not reflow.
    QSizePolicy barPolicy = bar.sizePolicy();
    barPolicy.setRetainSizeWhenHidden(true);
    bar.setSizePolicy(barPolicy);
}

void TransferDisplay::loadAnswered(const QString& name, OpenOutcome outcome)
{
    const QString search = QStringLiteral("LOAD\"%1\",%2\n\nSEARCHING FOR %1\n")
                               .arg(name, QString::number(settings.deviceNumber));
    switch (outcome) {
    case OpenOutcome::File:
        // LOADING follows with the file's size.
        echo(search.chopped(1));
        break;
    case OpenOutcome::Directory:
    case OpenOutcome::MediaInfo:
        echo(search + QStringLiteral("LOADING\nREADY."));
        break;
    default:
        // Whatever the drive answered, the computer says it found nothing.
        echo(search + QStringLiteral("?FILE NOT FOUND  ERROR\nREADY."));
        break;
    }
}

void TransferDisplay::loadStarted(const QString& name, qint64 fileSize)
{
    begin(Phase::Loading, name, fileSize);
    phaseChanged = true;
    echo(QStringLiteral("LOADING"));
}

void TransferDisplay::loadGivenUp()
{
    brokenOff = true;
}

void TransferDisplay::saveStarted(const QString& name)
{
    begin(Phase::Saving, name, 0);
    phaseChanged = true;
    echo(QStringLiteral("SAVE\"%1\",%2\n\nSAVING %1")
             .arg(name, QString::number(settings.deviceNumber)));
}

void TransferDisplay::saveRefused(const QString& name, int code)
{
    const QString status = StatusTable::text(code);
    // The label says it at once; the bar keeps what it showed.
    begin(Phase::Idle, name, 0);
    label.setText(tr("SAVE REFUSED: %1 (%2)").arg(name, status));
    echo(QStringLiteral("SAVE\"%1\",%2\n\n?%3")
             .arg(name, QString::number(settings.deviceNumber), status));
}

void TransferDisplay::bytesMoved(int count)
{
    bytes += count;
    schedule();
}

void TransferDisplay::closed()
{
    // A closed transfer keeps its name, size, count and whether it was broken off.
    phase = Phase::Closed;
    phaseChanged = true;
    screen.setTransferOpen(false);
    echo(QStringLiteral("READY."));
}

void TransferDisplay::begin(Phase next, const QString& name, qint64 fileSize)
{
    phase = next;
    fileName = name;
    size = fileSize;
    bytes = 0;
    brokenOff = false;
    screen.setTransferOpen(transferOpen());
}

bool TransferDisplay::transferOpen() const
{
    return phase == Phase::Loading || phase == Phase::Saving;
}

QString TransferDisplay::quitWarning() const
{
    switch (phase) {
    case Phase::Loading:
        return tr("The computer is loading %1 (%2 of %3 bytes sent). Quitting now breaks the LOAD "
                  "off.")
            .arg(fileName)
            .arg(bytes)
            .arg(size);
    case Phase::Saving:
        return tr("The computer is saving %1 (%2 bytes received). Quitting now breaks the SAVE "
                  "off and keeps nothing of it.")
            .arg(fileName)
            .arg(bytes);
    case Phase::Idle:
    case Phase::Closed:
        break;
    }
    return QString();
}

void TransferDisplay::echo(const QString& text)
{
    screen.queueEcho(text);
    schedule();
}

void TransferDisplay::schedule()
{
    // Not restarted by later events: the display lags one interval at most.
    if (!timer.isActive())
        timer.start();
}

void TransferDisplay::show()
{
    timer.stop();
    screen.showEcho();
    // Phases that began and ended within one interval are not drawn; the latest one is.
    if (phaseChanged) {
        showPhase();
        phaseChanged = false;
    }
    switch (phase) {
    case Phase::Loading:
        bar.setValue(static_cast<int>(qMin(bytes, size)));
        if (bytes > 0)
            label.setText(tr("LOADING: %1 (%2 bytes)").arg(fileName, QString::number(bytes)));
        break;
    case Phase::Saving:
        if (bytes > 0)
            label.setText(tr("SAVING: %1 (%2 bytes)").arg(fileName, QString::number(bytes)));
        break;
    case Phase::Closed:
        label.setText(brokenOff ? tr("BROKEN OFF: %1 (%2 of %3 bytes)")
                                      .arg(fileName, QString::number(bytes), QString::number(size))
                                : tr("READY. (%1 %2 bytes)").arg(fileName, QString::number(bytes)));
        break;
    case Phase::Idle:
        break;
    }
}

void TransferDisplay::showPhase()
{
    switch (phase) {
    case Phase::Loading:
        label.clear();
        label.setEnabled(true);
        bar.setEnabled(true);
        // A size of 0 gives the range 0 .. 0, which the bar draws as busy.
        bar.setRange(0, static_cast<int>(qMin<qint64>(size, INT_MAX)));
        bar.setValue(0);
        bar.show();
        break;
    case Phase::Saving:
        // The computer does not say how much it will save: the bar runs as busy.
        label.clear();
        label.setEnabled(true);
        bar.setEnabled(true);
        bar.setRange(0, 0);
        bar.show();
        break;
    case Phase::Closed:
        bar.setEnabled(false);
        bar.show();
        // A load the computer gave up stays where it stopped; every other one ends full.
        if (brokenOff) {
            bar.setRange(0, static_cast<int>(qMin<qint64>(size, INT_MAX)));
            bar.setValue(static_cast<int>(qMin(bytes, size)));
            break;
        }
        bar.setRange(0, 1);
        bar.setValue(1);
        break;
    case Phase::Idle:
        break;
    }
}
