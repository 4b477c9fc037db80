// The DOS status table and its texts.
#include "engine/statustable.h"
#include "drivers/dosstatus.h"

#include <QStringList>

#include <array>
#include <utility>

namespace {

// 73 names the DOS's own dialect and version, as a 1541 says "CBM DOS V2.6 1541": what the
// computer sees of the drive, not the program's release, so it stays when the program's changes.
const QStringList& statusTable()
{
    static const QStringList table{QStringLiteral("00,OK"),
                                   QStringLiteral("01,FILES SCRATCHED"),
                                   QStringLiteral("20,READ ERROR"),
                                   QStringLiteral("21,READ ERROR"),
                                   QStringLiteral("22,READ ERROR"),
                                   QStringLiteral("23,READ ERROR"),
                                   QStringLiteral("24,READ ERROR"),
                                   QStringLiteral("25,WRITE ERROR"),
                                   QStringLiteral("26,WRITE PROTECT ON"),
                                   QStringLiteral("27,READ ERROR"),
                                   QStringLiteral("28,WRITE ERROR"),
                                   QStringLiteral("29,DISK ID MISMATCH"),
                                   QStringLiteral("30,SYNTAX ERROR"),
                                   QStringLiteral("31,SYNTAX ERROR"),
                                   QStringLiteral("32,SYNTAX ERROR"),
                                   QStringLiteral("33,SYNTAX ERROR"),
                                   QStringLiteral("34,SYNTAX ERROR"),
                                   QStringLiteral("39,SYNTAX ERROR"),
                                   QStringLiteral("50,RECORD NOT PRESENT"),
                                   QStringLiteral("51,OVERFLOW IN RECORD"),
                                   QStringLiteral("52,FILE TOO LARGE"),
                                   QStringLiteral("60,WRITE FILE OPEN"),
                                   QStringLiteral("61,FILE NOT OPEN"),
                                   QStringLiteral("62,FILE NOT FOUND"),
                                   QStringLiteral("63,FILE EXISTS"),
                                   QStringLiteral("64,FILE TYPE MISMATCH"),
                                   QStringLiteral("65,NO BLOCK"),
                                   QStringLiteral("66,ILLEGAL TRACK AND SECTOR"),
                                   QStringLiteral("67,ILLEGAL SYSTEM T OR S"),
                                   QStringLiteral("70,NO CHANNEL"),
                                   QStringLiteral("71,DIRECTORY ERROR"),
                                   QStringLiteral("72,DISK FULL"),
                                   QStringLiteral("73,KORVENT DOS V0.2"),
                                   QStringLiteral("74,DRIVE NOT READY"),
                                   QStringLiteral("97,KOR SERIAL ERR."),
                                   QStringLiteral("98,NOT IMPLEMENTED")};
    return table;
}

// The table's texts by their code (a code it lacks has a null text), so that a status read
// does not take every text apart.
const std::array<QString, 100>& textsByCode()
{
    static const std::array<QString, 100> texts = [] {
        std::array<QString, 100> byCode;
        for (const QString& text : statusTable())
            byCode[size_t(text.section(QLatin1Char(','), 0, 0).toInt())] = text;
        return byCode;
    }();
    return texts;
}
} // namespace

QString StatusTable::text(int code)
{
    const QString& text = code >= 0 && code < 100 ? textsByCode()[size_t(code)] : QString();
    return text.isNull() ? QStringLiteral("99,UNKNOWN ERROR") : text;
}

int StatusTable::take()
{
    return std::exchange(current, 0);
}

QString StatusTable::fullText(int code) const
{
    // A scratch reports in the track field how many files it removed.
    const int track = code == DosStatus::filesScratched ? scratched : 0;
    return text(code) + QStringLiteral(",%1,00").arg(track, 2, 10, QLatin1Char('0'));
}
