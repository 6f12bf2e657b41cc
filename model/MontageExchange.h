#pragma once
// The montage exchange file "_tarvik_montages.txt": a montage list as one
// text file that can be carried to another workstation. Windows-1251 with
// CR LF line ends: the header line "[[tarvik_montages]]", then for each
// montage a line with its name, its montage text with every LF written as
// CR LF (so its pseudo-electrode lines, which end in CR LF, end in CR CR LF)
// and the line "[[separator]]".

#include <QByteArray>
#include <QString>

#include <vector>

/// The file's name; it lives in the process's current folder.
inline const QString kMontageExchangeFileName = QStringLiteral("_tarvik_montages.txt");

/// One montage of the file: its name and its montage text.
struct MontageExchangeItem {
    QString name;
    QString text;
};

/// The bytes of a file holding \a items in order.
QByteArray FormatMontageExchange(const std::vector<MontageExchangeItem>& items);

/// The montages of the file's \a bytes. Lines end at LF, a CR before it
/// dropped; lines are taken whole, however long. After the header a line is
/// a name, then montage text up to the separator; what follows the last
/// separator is dropped. False, with \a items left empty, when the first
/// line is not the header.
bool ParseMontageExchange(const QByteArray& bytes, std::vector<MontageExchangeItem>& items);
