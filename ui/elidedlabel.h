// A label that shortens its text in the middle to fit, with the whole text as its tool tip.
#pragma once

#include <QLabel>

// text() stays the whole text; only the drawing is shortened, so no width of the window cuts
// a name off mid-glyph or loses its end (the part that tells "Side 1" from "Side 2").
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

    // As setText, and the tool tip shows the given text (or the whole text when empty).
    void setElidedText(const QString& text, const QString& toolTip = QString());
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Without a tool tip of its own, a shortened text shows itself whole as the tool tip.
    bool event(QEvent* event) override;

private:
    QString shownText() const;
};
