/*
 * Reads and writes typed values under the one store key that the constructor opens. Integers are
 * kept as REG_DWORD, while doubles and binary data are written as text, decimal and hexadecimal.
 * Typed reads check the stored type and fall back to a default, or to no bytes, when the value is
 * missing or does not fit. A font is a subkey with one integer per numeric field and the face
 * name, and its reader and writer share one field list so that their names agree.
 */
#include "core/settings/CRegistryKey.h"

#include "core/settings/Profile.h"
#include "core/text/TextParse.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

RegistryStore& store()
{
    return RegistryStore::Instance();
}

// A character that is no hex digit counts as 0.
int hexDigit(QChar c)
{
    return std::max(HexDigitValue(c), 0);
}

// a × b / c rounded, halves away from zero, as the font height needs it.
int mulDiv(int a, int b, int c)
{
    // The product is formed in 64 bits so that it cannot overflow int. Half the divisor is added
    // to the magnitudes and the sign put back last: 10 × 96 / 72 is (960 + 36) / 72 = 13. c must
    // not be 0.
    const long long num = static_cast<long long>(a) * b;
    const long long q = (std::llabs(num) + std::llabs(c) / 2) / std::llabs(c);
    return static_cast<int>((num < 0) != (c < 0) ? -q : q);
}

LogFont defaultLogFont()
{
    LogFont font;
    // Ten points at 72 to the inch; 96 pixels per inch gives -13. A negative lfHeight means
    // character height, a positive one cell height.
    font.lfHeight = -mulDiv(10, ScreenLogPixelsY(), 72);
    font.lfWeight = 400;
    font.lfCharSet = 1;
    font.SetFaceName(QStringLiteral("Arial"));
    return font;
}

// The stored names of the numeric fields, in their stored order.
template <typename F>
void forEachNumericField(LogFont& font, F&& visit)
{
    // These names are the storage format: renaming one makes fonts already stored lose that field
    // to its default.
    visit("lfHeight", font.lfHeight);
    visit("lfWidth", font.lfWidth);
    visit("lfEscapement", font.lfEscapement);
    visit("lfOrientation", font.lfOrientation);
    visit("lfWeight", font.lfWeight);
    visit("lfItalic", font.lfItalic);
    visit("lfUnderline", font.lfUnderline);
    visit("lfStrikeOut", font.lfStrikeOut);
    visit("lfCharSet", font.lfCharSet);
    visit("lfOutPrecision", font.lfOutPrecision);
    visit("lfClipPrecision", font.lfClipPrecision);
    visit("lfQuality", font.lfQuality);
    visit("lfPitchAndFamily", font.lfPitchAndFamily);
}

} // namespace

CRegistryKey::CRegistryKey(const QString& subkey, const RegKeyHandle& parent)
    : m_key(store().OpenKey(parent ? parent : GetApplicationKey(true), subkey, true))
{
}

CRegistryKey::~CRegistryKey() = default;

int CRegistryKey::GetInt(const QString& name, int defaultValue) const
{
    RegValue v;
    if (store().GetValue(m_key, name, &v) && v.type == REG_DWORD)
        return int(v.number);
    return defaultValue;
}

int CRegistryKey::GetType(const QString& name) const
{
    RegValue v;
    return store().GetValue(m_key, name, &v) ? int(v.type) : -1;
}

QString CRegistryKey::GetString(const QString& name, const QString& defaultValue) const
{
    RegValue v;
    if (store().GetValue(m_key, name, &v) && v.type == REG_SZ)
        return v.text;
    return defaultValue;
}

double CRegistryKey::GetDouble(const QString& name, double defaultValue) const
{
    double value = 0;
    return ParseDouble(GetString(name), &value) ? value : defaultValue;
}

int CRegistryKey::GetBinary(const QString& name, QByteArray& out) const
{
    // Cleared first, so a missing or unusable value never leaves the caller's old bytes in place.
    out = QByteArray();
    RegValue v;
    if (!store().GetValue(m_key, name, &v))
        return 0;
    if (v.type == REG_BINARY) {
        out = v.bytes;
    } else if (v.type == REG_SZ && !v.text.isEmpty() && v.text.size() % 2 == 0) {
        // Text form, as SetBinary writes it, two digits to a byte: "0aff" gives 0x0a and 0xff.
        // Text of odd length is not decoded and yields 0 bytes.
        out.resize(v.text.size() / 2);
        for (qsizetype i = 0; i < out.size(); ++i)
            out[i] = char(hexDigit(v.text[2 * i]) << 4 | hexDigit(v.text[2 * i + 1]));
    }
    if (out.isEmpty())
        out = QByteArray();
    return int(out.size());
}

void CRegistryKey::Set(const QString& name, const RegValue& value)
{
    store().SetValue(m_key, name, value);
}

void CRegistryKey::SetInt(const QString& name, int value)
{
    // A negative number wraps to unsigned, -13 to 4294967283, and GetInt's cast turns it back.
    Set(name, RegValue::Dword(DWORD(value)));
}

void CRegistryKey::SetString(const QString& name, const QString& value)
{
    Set(name, RegValue::String(value));
}

void CRegistryKey::SetDouble(const QString& name, double value)
{
    Set(name, RegValue::String(FormatDouble(value)));
}

void CRegistryKey::SetBinary(const QString& name, const void* data, int count)
{
    // Null data or a negative count stores empty text. The clamp is needed because QByteArray
    // takes a negative size to mean a null-terminated string.
    const QByteArray bytes(static_cast<const char*>(data), data ? std::max(count, 0) : 0);
    Set(name, RegValue::String(QString::fromLatin1(bytes.toHex())));
}

QString CRegistryKey::EnumKey(int index) const
{
    return store().SubkeyName(m_key, index);
}

QString CRegistryKey::EnumValue(int index) const
{
    return store().ValueName(m_key, index);
}

int CRegistryKey::GetValueCount() const
{
    return store().ValueCount(m_key);
}

bool CRegistryKey::DeleteTree(const QString& subkey)
{
    return store().DeleteKey(m_key, subkey);
}

bool CRegistryKey::DeleteValue(const QString& name)
{
    return store().DeleteValue(m_key, name);
}

bool CRegistryKey::ValueExists(const QString& name) const
{
    return store().GetValue(m_key, name, nullptr);
}

void CRegistryKey::GetLogFont(LogFont& out, const QString& subkey, const LogFont* defaultFont)
{
    const CRegistryKey key(subkey, m_key);
    // Each field starts from the default, so a partly stored font keeps defaults for what is
    // missing. As out is assigned last, defaultFont may point to the same object.
    LogFont font = defaultFont ? *defaultFont : defaultLogFont();
    forEachNumericField(font, [&](const char* name, auto& field) {
        field = static_cast<std::remove_reference_t<decltype(field)>>(
            key.GetInt(QLatin1String(name), int(field)));
    });
    font.SetFaceName(key.GetString(QStringLiteral("lfFaceName"), font.FaceName()));
    out = font;
}

void CRegistryKey::SetLogFont(const LogFont& font, const QString& subkey)
{
    CRegistryKey key(subkey, m_key);
    // The field walk hands out mutable references because GetLogFont assigns through them, so the
    // const font is copied for it.
    LogFont copy = font;
    forEachNumericField(copy, [&](const char* name, auto& field) { key.SetInt(QLatin1String(name), int(field)); });
    key.SetString(QStringLiteral("lfFaceName"), font.FaceName());
}

QString CRegistryKey::FormatDouble(double value)
{
    // Room for the longest fixed form: a sign, 309 digits, the point and six decimals.
    char text[400];
    auto r = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 6);
    double back = 0;
    // Reading the text back shows whether six decimals suffice: 0.25 survives as 0.250000, but
    // 1e-7 becomes 0.000000, reads back as 0 and is rewritten as 1e-07.
    std::from_chars(text, r.ptr, back);
    // Six decimals as before when they hold the value; else the shortest
    // text that gives it back, so small factors keep their digits.
    if (back != value)
        r = std::to_chars(text, text + sizeof(text), value);
    return QString::fromLatin1(text, r.ptr - text);
}

bool CRegistryKey::ParseDouble(const QString& text, double* value)
{
    // Unlike strtod, from_chars skips no leading spaces and rejects a plus sign, so both are
    // removed first. It also ignores the locale: the decimal separator is a point, and "1,5" reads
    // as 1. On failure *value is left as it was.
    const QByteArray latin = text.trimmed().toLatin1();
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    if (begin != end && *begin == '+')
        ++begin;
    // Like strtod, what follows the number is ignored.
    return std::from_chars(begin, end, *value).ec == std::errc();
}
