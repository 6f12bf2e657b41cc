#pragma once
// Small file-system helpers shared by recording, storage and export.

#include "platform/WinTypes.h"

#include <QString>

class CFile;

// Folder with its trailing separator (empty when none), title, and
// extension without the dot. A dot inside a folder name is no extension.
void SplitPath(const QString& path, QString* folder, QString* title, QString* extension);
// Index of the last "/" or "\", or -1.
qsizetype LastSeparator(const QString& path);

// True for an existing file or folder; one trailing separator is ignored;
// an empty path is false.
bool FileExists(const QString& path);
// Size in bytes, 0 when missing.
double GetFileLength(const QString& path);
// Entries of a folder without "." and ".."; 0 for a file or a missing path.
int CountFolderEntries(const QString& path);

// "<folder>/<title>.<ext>", then "<folder>/<title>(2).<ext>", (3), ... until
// a name is free. An empty folder means the user's data folder.
QString MakeUniqueFileName(const QString& folder, const QString& title, const QString& extension);
// Replaces the trailing number of the title by the next free one: clip7 with
// clip8 taken gives clip9; a title without a number counts from 2.
void MakeNextNumberedFileName(QString& path);

// Positioning on an open file; -1 when the system call fails.
LONGLONG FileSeek64(CFile& file, LONGLONG offset, UINT from);
LONGLONG FileSize64(CFile& file);
// The position, or 0 when the query fails.
LONGLONG FileTell64(CFile& file);
// Cuts an open file longer than \a above down to its last \a keep bytes: a
// plain byte cut, which may leave a partial first line. Throws
// CFileException when the tail cannot be read or written.
void KeepFileTail(CFile& file, ULONGLONG above, ULONGLONG keep);

// Writes \a bytes as the file \a path through a temporary file beside it
// (\a path + \a tempSuffix + six random characters, mode 0600), made durable
// before it takes the file's place, and the folder after: a crash leaves
// the old file or the new one, never a mix. False with \a error when it
// failed; the previous file is then as it was.
bool ReplaceFileDurably(const QString& path, const QByteArray& bytes, const QString& tempSuffix, QString* error);
// Renames a damaged file to "<path>.damaged-<yyyyMMdd-HHmmss>" (a "-N"
// added while that name is taken) so that nothing overwrites it. The new
// path; empty with \a error when the rename failed.
QString SetFileAside(const QString& path, QString* error);

// Bytes available to the user on the file system holding the path (the path
// itself when it is a folder, else its folder); 0 on failure.
ULONGLONG GetDiskFree(const QString& path);
