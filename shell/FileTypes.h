#pragma once
// The record files as a file type of the desktop: a shared-mime-info
// package for "*.tarvik_eeg" and "*.eeg", a desktop entry that opens them
// with this program, and the program's icon, all in the user's data folder.
// The desktop's caches are refreshed in the background when their tools are
// installed; a missing tool is no failure.

#include <QString>

namespace FileTypes {

inline const QString kMimeType = QStringLiteral("application/x-tarvik-eeg");
inline const QString kDesktopFile = QStringLiteral("velmora.desktop");
inline const QString kIconName = QStringLiteral("velmora");

/// The mime package, with \a comment as the type's description.
QString MimePackageText(const QString& comment);
/// The desktop entry that starts \a program with the files to open.
QString DesktopEntryText(const QString& program, const QString& name, const QString& comment);
/// \a program quoted for the Exec key of a desktop entry.
QString QuoteExecArgument(const QString& program);

/// Which of the desktop's caches a write left out of date.
struct Changes {
    bool mime = false;
    bool desktop = false;
};

/// Writes the mime package, the desktop entry and the scalable icon where
/// they differ from the files below \a dataHome (a "share" folder). False
/// when a file could not be written.
bool WriteFiles(const QString& dataHome, const QString& program, const QString& name, const QString& comment,
                Changes* changes = nullptr);

/// Writes them to \a dataHome (the user's data folder) and starts the
/// cache tools when something changed. False when a file could not be
/// written.
bool Register(const QString& dataHome, const QString& program, const QString& name, const QString& comment);

} // namespace FileTypes
