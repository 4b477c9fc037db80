// A text edit that behaves like a Commodore screen editor: Return issues the line under the cursor.
#pragma once

#include <QTextEdit>

class QKeyEvent;

class QCmdTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit QCmdTextEdit(QWidget* parent = nullptr);

    // The lines kept when typing adds one: the screen's rows, or more for a scrollback.
    void setKeptLines(int lines) { keptLines = lines; }

signals:
    void commandIssued(const QString& cmd);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A cursor wider than a line is drawn as the machine's: a block in the text colour with
    // the character under it reversed (Qt's own inverts the background's colour).
    void paintEvent(QPaintEvent* event) override;

private:
    // Removes lines from the top until at most maxLines remain; the cursor must be at the end.
    void keepLastLines(int maxLines);

    int keptLines = 25;
};
