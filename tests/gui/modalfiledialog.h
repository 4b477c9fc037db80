// Answers the next modal QFileDialog from a timer, so a test can drive a browse button.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <functional>

namespace TestSupport {

// Polls until a QFileDialog runs modally, then hands it to `answer`, which must accept or
// reject it. The timer is parented to `owner` and stops polling once it has answered.
inline void answerNextFileDialog(QObject* owner, std::function<void(QFileDialog*)> answer)
{
    auto* poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer]() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        answer(dialog);
    });
    poll->start(10);
}

} // namespace TestSupport
