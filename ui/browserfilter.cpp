// The image browser's name filter: plain text, '*' and '?' wildcards, or a regular expression.
#include "ui/browserfilter.h"

namespace {

// Turns the typed text into one of two tests that matches() runs on each name. setPattern()
// decides between them: plain text becomes a substring search, while wildcards and regular
// expressions go through m_expression. An expression that does not compile lets every name pass,
// and problem() gives the reason.
QString wildcardExpression(const QString& text)
{
    QString expression;
    for (const QChar c : text) {
        if (c == QLatin1Char('*'))
            expression += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            expression += QLatin1Char('.');
        else
            expression += QRegularExpression::escape(QString(c));
    }
    // Anchoring makes the pattern cover the whole name: "*.d64" finds "game.d64" but not
    // "game.d64.bak".
    return QRegularExpression::anchoredPattern(expression);
}

bool isWildcard(const QString& text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

} // namespace

void BrowserFilter::setPattern(const QString& text, bool regularExpression)
{
    QString expression = text;
    m_plain = !regularExpression && !isWildcard(text);
    m_text = text;
    // Plain text is compiled too, in escaped form, so isValid() holds for it and an error from an
    // earlier pattern is gone.
    if (!regularExpression)
        expression = isWildcard(text) ? wildcardExpression(text) : QRegularExpression::escape(text);
    m_expression = QRegularExpression(expression, QRegularExpression::CaseInsensitiveOption);
}

QString BrowserFilter::problem() const
{
    return isValid() ? QString() : m_expression.errorString();
}

bool BrowserFilter::matches(const QString& name) const
{
    if (m_plain)
        return name.contains(m_text, Qt::CaseInsensitive);
    return !isValid() || m_expression.match(name).hasMatch();
}
