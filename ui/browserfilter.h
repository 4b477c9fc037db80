// The image browser's name filter: plain text, '*' and '?' wildcards, or a regular expression.
#pragma once

#include <QRegularExpression>
#include <QString>

class BrowserFilter
{
public:
    // Plain text finds names that contain it; a text with '*' or '?' is a wildcard pattern for
    // the whole name; with regularExpression set the text is an expression found anywhere in
    // the name. Case never matters.
    void setPattern(const QString& text, bool regularExpression);

    bool isValid() const { return m_expression.isValid(); }
    // Why the pattern cannot be used, for a hint beside the filter; empty when it is valid.
    QString problem() const;
    // An invalid pattern matches every name, so the list never goes blank while typing.
    bool matches(const QString& name) const;

private:
    QRegularExpression m_expression;
    // Plain text is found without the expression engine: a keystroke tests every name.
    bool m_plain = true;
    QString m_text;
};
