#pragma once
// One open key of the settings store with typed reads that fall back to
// defaults. Construction creates what is missing. When the key cannot be
// opened (a control character in its name, a deleted parent), reads give
// their defaults and writes do nothing.
//
// Stored forms: integers as DWORD values; strings as string values; doubles
// as text with "." (six decimals when that reads back exactly, else the
// shortest text that does); bytes as lower-case hex text, two digits a byte.

#include "core/settings/LogFont.h"
#include "core/settings/RegistryStore.h"

#include <QByteArray>
#include <QString>

class CRegistryKey
{
public:
    // The subkey (levels separated by "\") below parent, or below the
    // application key when parent is null; an empty name with a null parent
    // holds the application key itself.
    explicit CRegistryKey(const QString& subkey, const RegKeyHandle& parent = {});
    ~CRegistryKey();
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    bool IsValid() const { return m_key != nullptr; }
    // The open key, to open a subkey below it.
    const RegKeyHandle& GetKey() const { return m_key; }

    // The default unless the value is a DWORD.
    int GetInt(const QString& name, int defaultValue) const;
    // REG_SZ, REG_BINARY, REG_DWORD, ...; -1 when the value does not exist.
    int GetType(const QString& name) const;
    // The default unless the value is a string.
    QString GetString(const QString& name, const QString& defaultValue = {}) const;
    // The default when the text is missing, empty or holds no number.
    double GetDouble(const QString& name, double defaultValue) const;
    // The bytes of a hex text (either case; a character that is no hex digit
    // counts as 0) or of a binary value. An empty text or one of odd length
    // gives 0 with out null.
    int GetBinary(const QString& name, QByteArray& out) const;

    void SetInt(const QString& name, int value);
    void SetString(const QString& name, const QString& value);
    void SetDouble(const QString& name, double value);
    void SetBinary(const QString& name, const void* data, int count);

    // The index-th subkey's and value's name; empty when there is none.
    QString EnumKey(int index) const;
    QString EnumValue(int index) const;
    int GetValueCount() const;

    // Deletes the subkey with everything below it.
    bool DeleteTree(const QString& subkey);
    bool DeleteValue(const QString& name);
    bool ValueExists(const QString& name) const;

    // Reads the font from the subkey (created when missing). A missing field
    // takes defaultFont's, or without one a 10-point "Arial" of weight 400
    // and character set 1, other fields 0.
    void GetLogFont(LogFont& out, const QString& subkey, const LogFont* defaultFont = nullptr);
    void SetLogFont(const LogFont& font, const QString& subkey);

    // The texts SetDouble stores and GetDouble reads.
    static QString FormatDouble(double value);
    static bool ParseDouble(const QString& text, double* value);

private:
    void Set(const QString& name, const RegValue& value);

    RegKeyHandle m_key;
};
