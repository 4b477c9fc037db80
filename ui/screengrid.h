// The text grid of a Commodore screen and the font size and border that fit it into a view.
#pragma once

#include <QFont>
#include <QMargins>
#include <QSize>
#include <QString>

// What a view needs to show the whole grid: the scaled font, the room around the grid on each
// side (the proportional border plus whatever the grid's aspect leaves over) and one cell.
// Without a border the room is padding in the background colour.
struct ScreenFit
{
    QFont font;
    QMargins border;
    QMargins padding;
    int cellWidth = 0;
    int lineHeight = 0;
};

class ScreenGrid
{
public:
    // The border width is given for the screen's reference size, a 16-pixel font.
    static constexpr int referencePixels = 16;

    ScreenGrid(int columns, int rows, const QString& family, int referenceBorder);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }

    // The largest font that draws each of the machine's pixels as whole screen pixels and fits
    // into view with at least a quarter of its scaled border; where none does, the largest
    // font whose grid and whole border fit. The grid is centred.
    ScreenFit fit(const QSize& view) const;

private:
    QFont fontOfSize(int pixels) const;
    // Whether the grid and the given share of its scaled border (1: all of it) fit into view.
    bool fits(int pixels, const QSize& view, int borderShare) const;
    bool wholePixels(int pixels) const;
    int borderAt(int pixels) const;

    int m_columns;
    int m_rows;
    QString m_family;
    int m_referenceBorder;
};
