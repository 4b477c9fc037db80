// The data every benchmark works on, generated once per run in a temporary folder.
#pragma once

#include <QString>
#include <QTemporaryDir>

class BenchData
{
public:
    // Built on first use; error() tells why a fixture could not be made.
    static const BenchData& instance();

    // A program file, a D64, a T64 and an M2I index, each holding the file GAME.
    QString serveFolder() const { return root.path() + QStringLiteral("/serve"); }
    // imageCount image files with the browser's default extensions.
    QString imageFolder() const { return root.path() + QStringLiteral("/images"); }
    // largeImageCount of them, a big collection.
    QString largeImageFolder() const { return root.path() + QStringLiteral("/large"); }
    // FULL.D64 (a full directory), MANY.T64 and BIG.M2I with its host files.
    QString bigImagesFolder() const { return root.path() + QStringLiteral("/big"); }
    // manyFileCount program files named "Game NNNNN.prg", nothing else.
    QString manyFilesFolder() const { return root.path() + QStringLiteral("/many"); }
    QString error() const { return failure; }

    static constexpr int imageCount = 10000;
    static constexpr int largeImageCount = 50000;
    static constexpr int gameSize = 30000;
    static constexpr int d64Entries = 144;
    static constexpr int t64Slots = 1000;
    static constexpr int m2iEntries = 1000;
    static constexpr int manyFileCount = 20000;

private:
    BenchData();
    void makeServeFolder();
    void makeImageFolder(const QString& path, int count);
    void makeBigImages();
    void makeManyFiles();
    void fail(const QString& why);

    QTemporaryDir root;
    QString failure;
};
