#pragma once
// A memory file holding a copy of one resource built into the program,
// ":/res/<type>/<name>", positioned at its start. A missing resource gives an
// empty file.

#include "platform/CMemFile.h"

class CResourceMemFile : public CMemFile
{
public:
    CResourceMemFile(const QString& name, const QString& type);
};
