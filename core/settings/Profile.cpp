/*
 * Maps a section and entry to a value in the process-wide store, below an application key whose
 * path is built from the title. The typed functions go through readValue or writeValue, which open
 * the key anew for each call, so a reload of the store leaves no dead handle here. The title is
 * looked up each time too; values written before it changes stay under the former title.
 */
#include "core/settings/Profile.h"

#include <mutex>

namespace {

std::mutex g_titleMutex;
QString g_title = QStringLiteral("Velmora 6");

RegKeyHandle sectionKey(const QString& section, bool create)
{
    return RegistryStore::Instance().OpenKey(GetApplicationKey(create), section, create);
}

// Opens without creating, so that reading leaves no empty keys behind. A missing section gives a
// null key, for which GetValue returns false.
bool readValue(const QString& section, const QString& entry, DWORD type, RegValue* out)
{
    return RegistryStore::Instance().GetValue(sectionKey(section, false), entry, out) && out->type == type;
}

bool writeValue(const QString& section, const QString& entry, const RegValue& value)
{
    return RegistryStore::Instance().SetValue(sectionKey(section, true), entry, value);
}

} // namespace

QString ProfileApplicationTitle()
{
    std::lock_guard lock(g_titleMutex);
    return g_title;
}

void SetProfileApplicationTitle(const QString& title)
{
    std::lock_guard lock(g_titleMutex);
    g_title = title;
}

QString ApplicationKeyPath()
{
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Tarvik\\") + ProfileApplicationTitle();
}

RegKeyHandle GetApplicationKey(bool create)
{
    RegistryStore& store = RegistryStore::Instance();
    return store.OpenKey(store.Root(), ApplicationKeyPath(), create);
}

int GetProfileInt(const QString& section, const QString& entry, int defaultValue)
{
    RegValue v;
    // A negative number is stored as the unsigned one with the same bits, so -1 comes back as -1.
    return readValue(section, entry, REG_DWORD, &v) ? int(v.number) : defaultValue;
}

QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue)
{
    RegValue v;
    return readValue(section, entry, REG_SZ, &v) ? v.text : defaultValue;
}

bool GetProfileBinary(const QString& section, const QString& entry, QByteArray& out)
{
    RegValue v;
    out.clear();
    if (!readValue(section, entry, REG_BINARY, &v))
        return false;
    out = v.bytes;
    return true;
}

bool WriteProfileInt(const QString& section, const QString& entry, int value)
{
    return writeValue(section, entry, RegValue::Dword(DWORD(value)));
}

bool WriteProfileString(const QString& section, const QString& entry, const QString& value)
{
    return writeValue(section, entry, RegValue::String(value));
}

bool WriteProfileBinary(const QString& section, const QString& entry, const QByteArray& value)
{
    return writeValue(section, entry, RegValue::Binary(value));
}
