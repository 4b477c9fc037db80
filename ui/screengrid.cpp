// The text grid of a Commodore screen and the font size and border that fit it into a view.
#include "ui/screengrid.h"

#include <QFontMetricsF>
#include <QtMath>

namespace {

// Below this the characters are no longer readable; the grid is then clipped instead.
constexpr int smallestPixels = 4;
constexpr int largestPixels = 512;
// A character cell of the machine is 8 by 8 of its pixels.
constexpr int cellPixels = 8;

QSizeF cellOf(const QFont& font)
{
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(QLatin1Char('X')),
            qMax(metrics.height(), metrics.lineSpacing())};
}

} // namespace

ScreenGrid::ScreenGrid(int columns, int rows, const QString& family, int referenceBorder)
    : m_columns(columns), m_rows(rows), m_family(family), m_referenceBorder(referenceBorder)
{
}

QFont ScreenGrid::fontOfSize(int pixels) const
{
    QFont font(m_family);
    font.setPixelSize(pixels);
    // The machine's pixels have hard edges.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Whether every pixel of the machine's 8 x 8 cell is a whole number of screen pixels wide and
// high at this size.
bool ScreenGrid::wholePixels(int pixels) const
{
    const QSizeF cell = cellOf(fontOfSize(pixels));
    const auto whole = [](qreal length) {
        const qreal scaled = length / cellPixels;
        return scaled >= 1 && qFuzzyCompare(scaled, qRound(scaled));
    };
    return whole(cell.width()) && whole(cell.height());
}

int ScreenGrid::borderAt(int pixels) const
{
    return m_referenceBorder * pixels / referencePixels;
}

bool ScreenGrid::fits(int pixels, const QSize& view, int borderShare) const
{
    const QSizeF cell = cellOf(fontOfSize(pixels));
    const int border = 2 * borderAt(pixels) / borderShare;
    return qCeil(cell.width() * m_columns) + border <= view.width() &&
           qCeil(cell.height() * m_rows) + border <= view.height();
}

ScreenFit ScreenGrid::fit(const QSize& view) const
{
    // Larger fonts never take less room, so the largest fitting size is found by bisection.
    int low = smallestPixels;
    int high = largestPixels;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (fits(middle, view, 1))
            low = middle;
        else
            high = middle - 1;
    }

    // The largest size that scales the cell by whole multiples, where one fits with at least
    // a quarter of its border (the next multiple up is often just short of the whole border);
    // the room left over goes to the border.
    constexpr int shrunkBorder = 4;
    for (int pixels = qMin(largestPixels, 2 * low + 2 * cellPixels); pixels >= smallestPixels;
         --pixels) {
        if (wholePixels(pixels) && fits(pixels, view, shrunkBorder)) {
            low = pixels;
            break;
        }
    }

    ScreenFit result;
    result.font = fontOfSize(low);
    const QSizeF cell = cellOf(result.font);
    result.cellWidth = qCeil(cell.width());
    result.lineHeight = qCeil(cell.height());
    const int spareWidth = qMax(0, view.width() - qCeil(cell.width() * m_columns));
    const int spareHeight = qMax(0, view.height() - qCeil(cell.height() * m_rows));
    const int left = spareWidth / 2;
    const int top = spareHeight / 2;
    const QMargins room(left, top, spareWidth - left, spareHeight - top);
    (m_referenceBorder > 0 ? result.border : result.padding) = room;
    return result;
}
