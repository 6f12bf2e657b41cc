/*
 * Keeps one id-to-text map per language behind a shared mutex and answers lookups with strings
 * copied out under the lock. The first call that needs the maps fills them from the resource
 * files, and LoadStringTable merges further files over them. Table text passes from ReadTable to
 * ParseStringTable, which checks each line with ParseTableId and UnescapeTableText. The current
 * language is an atomic apart from the maps, so switching it takes no lock.
 */
#include "core/strings/StringTable.h"

#include <QFile>
#include <QLocale>

#include <atomic>
#include <mutex>
#include <shared_mutex>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE cannot be used inside one.
static void InitStringResources()
{
    // The tables sit in a static library: without this call the linker
    // would drop them.
    Q_INIT_RESOURCE(strings);
}

namespace {

// Lookups take the lock shared, LoadStringTable takes it exclusively. of() does no locking itself,
// so its caller must already hold the lock.
struct Tables {
    std::shared_mutex lock;
    std::map<UINT, QString> english;
    std::map<UINT, QString> russian;

    std::map<UINT, QString>& of(UILanguage language)
    {
        return language == UILanguage::Russian ? russian : english;
    }
};

std::atomic<UILanguage> g_language{UILanguage::English};

bool ReadTable(const QString& path, std::map<UINT, QString>& out, QStringList& errors)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The two-argument arg() fills both markers at once, so a "%2" inside the path is not
        // mistaken for one.
        errors << QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QStringList bad = ParseStringTable(QString::fromUtf8(file.readAll()), out);
    for (const QString& message : bad)
        errors << QStringLiteral("%1: %2").arg(path, message);
    return bad.isEmpty();
}

Tables& TheTables()
{
    // A local static is initialised once even when several threads arrive together, so filling the
    // maps needs no lock. The object is never deleted, which keeps the texts usable while other
    // statics are destroyed.
    static Tables* tables = [] {
        InitStringResources();
        auto* t = new Tables;
        QStringList errors;
        ReadTable(QStringLiteral(":/strings/en.txt"), t->english, errors);
        ReadTable(QStringLiteral(":/strings/ru.txt"), t->russian, errors);
        for (const QString& e : errors)
            qWarning("String table: %s", qPrintable(e));
        return t;
    }();
    return *tables;
}

} // namespace

bool UnescapeTableText(QStringView text, QString& out)
{
    out.clear();
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\') {
            out += c;
            continue;
        }
        // Steps onto the character after the backslash; a backslash that ends the text has none
        // and fails.
        if (++i == text.size())
            return false;
        switch (text[i].unicode()) {
        case u'n': out += u'\n'; break;
        case u't': out += u'\t'; break;
        case u'\\': out += u'\\'; break;
        default: return false;
        }
    }
    return true;
}

bool ParseTableId(QStringView text, UINT& id)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value == 0 || value > 0xFFFF)
        return false;
    id = value;
    return true;
}

QStringList ParseStringTable(const QString& text, std::map<UINT, QString>& out)
{
    QStringList errors;
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QStringView line(lines[n]);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const auto fail = [&](const char* why) {
            errors << QStringLiteral("line %1: %2").arg(n + 1).arg(QLatin1String(why));
        };
        const qsizetype tab = line.indexOf(u'\t');
        UINT id = 0;
        // Covers both a missing TAB (-1) and a TAB in the first column (0), which would leave the
        // id empty.
        if (tab <= 0 || !ParseTableId(line.left(tab), id)) {
            fail("expected a decimal id from 1 to 65535, a TAB and the text");
            continue;
        }
        QString value;
        if (!UnescapeTableText(line.mid(tab + 1), value)) {
            fail("bad escape (only \\n, \\t and \\\\ are known)");
            continue;
        }
        // By the time the repeat is reported the later text has already replaced the earlier one,
        // so the last line wins.
        if (!out.insert_or_assign(id, value).second)
            fail("the id appears twice");
    }
    return errors;
}

bool LoadStringTable(UILanguage language, const QString& path, QStringList* errors)
{
    // Parsing into a separate map keeps file reading outside the lock, and an id that merely
    // replaces a loaded text is not reported as a repeat.
    std::map<UINT, QString> read;
    QStringList problems;
    const bool ok = ReadTable(path, read, problems);
    if (errors)
        *errors = problems;
    Tables& tables = TheTables();
    std::unique_lock guard(tables.lock);
    // Runs even when ok is false, so the good lines of a faulty file still take effect.
    for (auto& [id, value] : read)
        tables.of(language).insert_or_assign(id, std::move(value));
    return ok;
}

QString LoadStr(UINT id)
{
    Tables& tables = TheTables();
    std::shared_lock guard(tables.lock);
    // An id without a Russian text drops through to the English search under the same lock.
    if (g_language.load() == UILanguage::Russian) {
        if (auto it = tables.russian.find(id); it != tables.russian.end())
            return it->second;
    }
    auto it = tables.english.find(id);
    return it != tables.english.end() ? it->second : QString();
}

QString LoadStrIn(UILanguage language, UINT id)
{
    Tables& tables = TheTables();
    std::shared_lock guard(tables.lock);
    const auto& table = tables.of(language);
    const auto it = table.find(id);
    return it != table.end() ? it->second : QString();
}

QStringList LoadStrInEach(UINT id)
{
    QStringList texts;
    for (const UILanguage language : {UILanguage::English, UILanguage::Russian})
        if (const QString text = LoadStrIn(language, id); !text.isEmpty())
            texts << text;
    return texts;
}

std::vector<UINT> StringTableIds(UILanguage language)
{
    Tables& tables = TheTables();
    std::shared_lock guard(tables.lock);
    std::vector<UINT> ids;
    for (const auto& entry : tables.of(language))
        ids.push_back(entry.first);
    return ids;
}

void SetUILanguage(WORD primaryLanguage, WORD subLanguage)
{
    // The primary language fills the low ten bits: 0x19 with sublanguage 1 gives 0x419, and the
    // mask 0x3FF brings back 0x19.
    const WORD languageId = WORD(primaryLanguage | (subLanguage << 10));
    g_language = (languageId & 0x3FF) == LANG_RUSSIAN ? UILanguage::Russian : UILanguage::English;
}

UILanguage CurrentUILanguage()
{
    return g_language.load();
}

UILanguage LanguageFromArguments(const QStringList& arguments)
{
    if (arguments.contains(QStringLiteral("-en")))
        return UILanguage::English;
    if (arguments.contains(QStringLiteral("-ru")))
        return UILanguage::Russian;
    return QLocale::system().language() == QLocale::Russian ? UILanguage::Russian
                                                             : UILanguage::English;
}

void ApplyLanguageSwitch(const QStringList& arguments)
{
    if (LanguageFromArguments(arguments) == UILanguage::Russian)
        SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    else
        SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
}
