/*
 * Puts the three build numbers into the current language's version text.
 */
#include "shell/Version.h"

#include "core/strings/ResFormat.h"
#include "shell/ShellStrings.h"

QString GetVersionString()
{
    return FormatResString(IDS_VERSION, VM_VERSION_MAJOR, VM_VERSION_MINOR, VM_VERSION_BUILD);
}
