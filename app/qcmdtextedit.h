// A text edit that behaves like a Commodore screen editor: Return issues the line under the cursor.
#pragma once

#include <QTextEdit>

class QKeyEvent;

class QCmdTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit QCmdTextEdit(QWidget* parent = nullptr);

signals:
    void commandIssued(const QString& cmd);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Removes lines from the top until at most maxLines remain; the cursor must be at the end.
    void keepLastLines(int maxLines);
};
