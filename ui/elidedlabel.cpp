// A label that shortens its text in the middle to fit, with the whole text as its tool tip.
#include "ui/elidedlabel.h"

#include <QPainter>
#include <QStyle>

void ElidedLabel::setElidedText(const QString& text, const QString& toolTip)
{
    setText(text);
    setToolTip(toolTip.isEmpty() ? text : toolTip);
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for a few characters and the ellipsis; the rest is elided.
    const QMargins margins = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("MMMM\u2026")) + margins.left() +
                     margins.right() + 2 * margin(),
                 QLabel::minimumSizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().marginsRemoved(QMargins(margin(), 0, margin(), 0));
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width());
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}
