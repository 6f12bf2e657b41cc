// The settings store: its file form, names, deletion, damage, crash safety
// and threads.

#include "core/settings/RegistryStore.h"
#include "platform/CFile.h"
#include "tests/support/HeldFileCalls.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Gives a path in a folder of its own. The file itself is not made, so a store opened on it starts
// without one, and a listing of the folder shows just what the store leaves there.
QString storePath()
{
    return vmtest::MakeTempFolder(QStringLiteral("store")) + QStringLiteral("/registry.reg");
}

// Opens a key by its path from the root and creates the levels that are missing, so tests use it
// where the key need not exist yet. To check for a key they call OpenKey with false instead.
RegKeyHandle key(RegistryStore& store, const QString& path)
{
    return store.OpenKey(store.Root(), path, true);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Sorted by name, so "registry.reg" comes before copies whose names continue it, such as
// "registry.reg.damaged-...". The damage test relies on that order.
QStringList filesBeside(const QString& path)
{
    return QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files, QDir::Name);
}

// Used both as value names and as texts. They hold what the line-based file form has to escape or
// must not mistake for its own syntax: quotes, backslashes, line breaks, control characters, "@",
// which stands for the default value there, and a text in key brackets.
const QString kAwkward[] = {
    QStringLiteral("C:\\Users\\x\\Log\\vm.log"),
    QStringLiteral("/home/user/.local/share/velmora/Log/Recorder.log"),
    QStringLiteral("say \"hi\" = \\\"quoted\\\""),
    QStringLiteral("line one\nline two\r\nthree"),
    QStringLiteral("tab\there, nul\u0001 and del\u007f"),
    QStringLiteral("Монтаж ЭЭГ «10-20»"),
    QStringLiteral("ends with backslash\\"),
    QStringLiteral("@"),
    QStringLiteral("[not a key]"),
    QStringLiteral(" leading and trailing "),
};

} // namespace

TEST(RegistryStore, EveryValueTypeAndAwkwardNameSurvivesReload)
{
    const QString path = storePath();
    // Includes a zero byte, both line-end bytes, a quote (22) and a backslash (5c), which would do
    // harm if bytes were written as text.
    const QByteArray bytes = vmtest::FromHex("00 01 0a 0d 22 5c ff");
    {
        RegistryStore store(path);
        const RegKeyHandle k = key(store, QStringLiteral("HKEY_CURRENT_USER\\Software\\Tarvik\\Velmora 6\\Пациенты"));
        int i = 0;
        for (const QString& name : kAwkward) {
            // The added letter makes three separate names of each entry, one for each value type.
            ASSERT_TRUE(store.SetValue(k, name + u's', RegValue::String(name)));
            // Ten names give the numbers 0xfffffff0 to 0xfffffff9, all with the top bit set, so a
            // signed conversion on the way would show.
            ASSERT_TRUE(store.SetValue(k, name + u'd', RegValue::Dword(DWORD(0xfffffff0u + i++))));
            ASSERT_TRUE(store.SetValue(k, name + u'b', RegValue::Binary(bytes + name.toUtf8())));
        }
        // The empty name is that of the key's default value.
        store.SetValue(k, QString(), RegValue::String(QStringLiteral("default value")));
        store.SetValue(k, QStringLiteral("empty"), RegValue::String(QString()));
        store.SetValue(k, QStringLiteral("no bytes"), RegValue::Binary(QByteArray()));
        RegValue other;
        other.type = 7; // kept as bytes of its own type
        // The literal suffix keeps the length, so the zero bytes inside and at the end count: five
        // bytes.
        other.bytes = "a\0b\0\0"_qba;
        store.SetValue(k, QStringLiteral("multi"), other);
        // A key with neither values nor subkeys has to be written too, or it would be missing
        // after the reload.
        key(store, QStringLiteral("HKEY_CURRENT_USER\\Software\\Tarvik\\Velmora 6\\empty key"));
        ASSERT_TRUE(store.Flush());
    }
    RegistryStore again(path);
    EXPECT_FALSE(again.WasDamaged()) << again.DamageReport().toStdString();
    // Opened with false, so that a miss shows as a null handle instead of a new key. The different
    // case also covers Cyrillic letters.
    const RegKeyHandle k = again.OpenKey(again.Root(), QStringLiteral("hkey_current_user\\SOFTWARE\\tarvik\\VELMORA 6\\пациенты"), false);
    ASSERT_TRUE(k);
    int i = 0;
    for (const QString& name : kAwkward) {
        RegValue v;
        ASSERT_TRUE(again.GetValue(k, name + u's', &v)) << name.toStdString();
        EXPECT_EQ(v, RegValue::String(name));
        ASSERT_TRUE(again.GetValue(k, name + u'd', &v));
        EXPECT_EQ(v, RegValue::Dword(DWORD(0xfffffff0u + i++)));
        ASSERT_TRUE(again.GetValue(k, name + u'b', &v));
        EXPECT_EQ(v, RegValue::Binary(bytes + name.toUtf8()));
    }
    RegValue v;
    ASSERT_TRUE(again.GetValue(k, QString(), &v));
    EXPECT_EQ(v.text, QStringLiteral("default value"));
    ASSERT_TRUE(again.GetValue(k, QStringLiteral("EMPTY"), &v));
    EXPECT_EQ(v, RegValue::String(QString()));
    ASSERT_TRUE(again.GetValue(k, QStringLiteral("no bytes"), &v));
    EXPECT_EQ(v, RegValue::Binary(QByteArray()));
    ASSERT_TRUE(again.GetValue(k, QStringLiteral("multi"), &v));
    EXPECT_EQ(v.type, 7u);
    EXPECT_EQ(v.bytes, "a\0b\0\0"_qba);
    // ".." is a name like any other and does not lead to the parent key, so nothing is found
    // although "empty key" exists one level up.
    EXPECT_TRUE(again.OpenKey(k, QStringLiteral("..\\empty key"), false) == nullptr);
    EXPECT_TRUE(again.OpenKey(again.Root(), QStringLiteral("HKEY_CURRENT_USER\\Software\\Tarvik\\Velmora 6\\Empty Key"), false));
    // Reading it back writes the same text.
    EXPECT_EQ(again.ToText(), RegistryStore(path).ToText());
}

TEST(RegistryStore, ASaveThatIsNotMadeDurableIsToldAndTheFileBeforeItStays)
{
    // The text reaches the disk before the rename, and the rename after it.
    for (const CFile::Fault fault : {CFile::Fault::Write, CFile::Fault::Flush, CFile::Fault::Rename}) {
        // Each fault gets its own folder and a good first save, so there is a file whose bytes can
        // be compared.
        const QString path = storePath();
        RegistryStore store(path);
        const RegKeyHandle k = key(store, QStringLiteral("HKEY_CURRENT_USER\\Software\\Main"));
        store.SetValue(k, QStringLiteral("Count"), RegValue::Dword(1));
        ASSERT_TRUE(store.Flush());
        const auto bytes = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = bytes();
        // The prefix test also covers the copy written beside the file, whose name begins with the
        // file's path. Only the chosen step fails, with EIO; 0 lets the other calls run.
        CFile::SetFaultHook([&](CFile::Fault f, const QString& file) {
            return f == fault && file.startsWith(path) ? EIO : 0;
        });
        store.SetValue(k, QStringLiteral("Count"), RegValue::Dword(2));
        EXPECT_FALSE(store.Flush()) << int(fault);
        CFile::SetFaultHook({});
        EXPECT_EQ(bytes(), before) << int(fault);
        // A failed save also takes away the copy it had begun.
        EXPECT_EQ(filesBeside(path), QStringList{QStringLiteral("registry.reg")}) << int(fault);
        // The change still counts as unsaved after the failure, so a further Flush writes it.
        EXPECT_TRUE(store.Flush()) << "the next save goes through";
    }
}

TEST(RegistryStore, FileIsAnExportTextWithMode0600)
{
    const QString path = storePath();
    {
        RegistryStore store(path);
        const RegKeyHandle k = key(store, QStringLiteral("HKEY_CURRENT_USER\\Software\\Tarvik\\Velmora 6\\Main"));
        store.SetValue(k, QStringLiteral("Count"), RegValue::Dword(10));
        store.SetValue(k, QStringLiteral("Name"), RegValue::String(QStringLiteral("a \"b\" c:\\d")));
        // There is no Flush here: the block's end destroys the store, and after that the file must
        // be complete.
        store.SetValue(k, QStringLiteral("Raw"), RegValue::Binary(vmtest::FromHex("0a ff")));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Every level above the key has a header of its own, even without values. Numbers are written
    // with eight hex digits, so 10 is 0000000a, and quotes and backslashes inside strings get a
    // backslash before them.
    EXPECT_EQ(f.readAll(),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CURRENT_USER]\n\n"
              "[HKEY_CURRENT_USER\\Software]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Tarvik]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Tarvik\\Velmora 6]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Tarvik\\Velmora 6\\Main]\n"
              "\"Count\"=dword:0000000a\n"
              "\"Name\"=\"a \\\"b\\\" c:\\\\d\"\n"
              "\"Raw\"=hex:0a,ff\n\n"_qba);
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type and leaves the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(filesBeside(path), QStringList{QStringLiteral("registry.reg")});
}

TEST(RegistryStore, ReadsContinuedByteListsAndCrLfLines)
{
    const QString path = storePath();
    // A form the store does not write itself but has to read: a byte-order mark, CR LF line ends,
    // a comment line, a byte list continued after a backslash on an indented line, and a number
    // with fewer than eight digits.
    writeFile(path, "\xef\xbb\xbfWindows Registry Editor Version 5.00\r\n\r\n"
                    "; a comment\r\n"
                    "[HKEY_CURRENT_USER\\A]\r\n"
                    "\"Bytes\"=hex:01,02,\\\r\n"
                    "  03,04\r\n"
                    "\"n\"=dword:ff\r\n"
                    "\"s\"=\"x\"\r\n");
    RegistryStore store(path);
    EXPECT_FALSE(store.WasDamaged()) << store.DamageReport().toStdString();
    const RegKeyHandle k = store.OpenKey(store.Root(), QStringLiteral("HKEY_CURRENT_USER\\A"), false);
    RegValue v;
    ASSERT_TRUE(store.GetValue(k, QStringLiteral("bytes"), &v));
    EXPECT_EQ(v.bytes, vmtest::FromHex("01 02 03 04"));
    ASSERT_TRUE(store.GetValue(k, QStringLiteral("n"), &v));
    EXPECT_EQ(v.number, 0xffu);
    ASSERT_TRUE(store.GetValue(k, QStringLiteral("s"), &v));
    EXPECT_EQ(v.text, QStringLiteral("x"));
}

TEST(RegistryStore, NamesIgnoreCaseKeepFirstCaseAndEnumerateInOrder)
{
    RegistryStore store{QString()};
    const RegKeyHandle k = key(store, QStringLiteral("Root"));
    // The last name opens the existing "Альфа" in another case and adds "Sub" below it, so four
    // subkeys result and not five.
    for (const char* name : {"beta", "Альфа", "alpha", "Gamma", "альфа\\Sub"})
        ASSERT_TRUE(store.OpenKey(k, QString::fromUtf8(name), true));
    // Opening a key in another case finds the existing one and leaves its name as first written.
    ASSERT_TRUE(store.OpenKey(k, QStringLiteral("ALPHA"), true));
    ASSERT_TRUE(store.OpenKey(k, QStringLiteral("АЛЬФА"), false));
    QStringList keys;
    for (int i = 0; i < store.SubkeyCount(k); ++i)
        keys << store.SubkeyName(k, i);
    EXPECT_EQ(keys, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("Gamma"),
                                 QStringLiteral("Альфа")}));
    // Four subkeys have the indexes 0 to 3; an index past them gives an empty name.
    EXPECT_EQ(store.SubkeyName(k, 4), QString());

    store.SetValue(k, QStringLiteral("Zeta"), RegValue::Dword(1));
    store.SetValue(k, QStringLiteral("Ёлка"), RegValue::Dword(2));
    store.SetValue(k, QStringLiteral("alpha"), RegValue::Dword(3));
    // Setting a value under a different case replaces it in place: "Zeta" keeps its spelling and
    // its first position while its number becomes 4.
    store.SetValue(k, QStringLiteral("ZETA"), RegValue::Dword(4));
    // The new value may have another type; the former number becomes a string.
    store.SetValue(k, QStringLiteral("ёЛКА"), RegValue::String(QStringLiteral("t")));
    QStringList values;
    for (int i = 0; i < store.ValueCount(k); ++i)
        values << store.ValueName(k, i);
    EXPECT_EQ(values, (QStringList{QStringLiteral("Zeta"), QStringLiteral("Ёлка"), QStringLiteral("alpha")}));
    RegValue v;
    ASSERT_TRUE(store.GetValue(k, QStringLiteral("zeta"), &v));
    EXPECT_EQ(v.number, 4u);
    ASSERT_TRUE(store.GetValue(k, QStringLiteral("ЁЛКА"), &v));
    EXPECT_EQ(v.type, REG_SZ);
}

TEST(RegistryStore, DeletionInvalidatesHandlesBelow)
{
    RegistryStore store{QString()};
    const RegKeyHandle top = key(store, QStringLiteral("Top"));
    // One call creates all three levels, and the handle refers to the last of them.
    const RegKeyHandle deep = store.OpenKey(top, QStringLiteral("A\\B\\C"), true);
    ASSERT_TRUE(deep);
    store.SetValue(deep, QStringLiteral("v"), RegValue::Dword(1));
    // An empty name does not stand for the key itself, so a key cannot be deleted through its own
    // handle this way.
    EXPECT_FALSE(store.DeleteKey(top, QString()));
    EXPECT_FALSE(store.DeleteKey(top, QStringLiteral("missing")));
    // Deleting "A" takes "B" and "C" along, although a handle to "C" is still held.
    EXPECT_TRUE(store.DeleteKey(top, QStringLiteral("a")));
    EXPECT_EQ(store.SubkeyCount(top), 0);
    // The handle outlives its key. Reading, writing and creating subkeys through it all have to
    // fail without touching the deleted key or bringing it back.
    EXPECT_FALSE(store.GetValue(deep, QStringLiteral("v"), nullptr));
    EXPECT_FALSE(store.SetValue(deep, QStringLiteral("v"), RegValue::Dword(2)));
    EXPECT_FALSE(store.OpenKey(deep, QStringLiteral("D"), true));
    EXPECT_FALSE(store.OpenKey(top, QStringLiteral("A"), false));
    // A key name with a control character cannot be stored on one line.
    EXPECT_FALSE(store.OpenKey(top, QStringLiteral("bad\nname"), true));
    EXPECT_TRUE(store.DeleteValue(top, QStringLiteral("x")) == false);
}

struct DamagedCase
{
    const char* what;
    QByteArray content;
    bool keepsReadable; // the readable values are used
    // GoogleTest finds this function by argument lookup and prints the short description instead
    // of the raw bytes.
    friend void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.what; }
};

// Runs one check for each damaged content: the store reports the damage, moves the file aside
// unchanged, takes over what it can read and saves a new file that is in order.
class RegistryStoreDamage : public ::testing::TestWithParam<DamagedCase>
{
};

TEST_P(RegistryStoreDamage, FileIsKeptAsideAndReported)
{
    const QString path = storePath();
    writeFile(path, GetParam().content);
    {
        RegistryStore store(path);
        EXPECT_TRUE(store.WasDamaged());
        // The report names the copy, whose name is the file's path with ".damaged-" and a further
        // part added.
        EXPECT_TRUE(store.DamageReport().contains(path + QStringLiteral(".damaged-")))
            << store.DamageReport().toStdString();
        RegValue v;
        // The key may be missing altogether, as for the empty file; reading through the null
        // handle then just returns false.
        const RegKeyHandle k = store.OpenKey(store.Root(), QStringLiteral("HKEY_CURRENT_USER\\A"), false);
        EXPECT_EQ(store.GetValue(k, QStringLiteral("good"), &v), GetParam().keepsReadable);
        // A change gives the store something to save, so that a new file stands beside the one
        // moved aside when the block ends.
        store.SetValue(key(store, QStringLiteral("HKEY_CURRENT_USER\\A")), QStringLiteral("new"), RegValue::Dword(1));
    }
    const QStringList files = filesBeside(path);
    // Sorted by name, the new file is at index 0 and the one moved aside at index 1.
    ASSERT_EQ(files.size(), 2) << files.join(u' ').toStdString();
    QFile aside(QFileInfo(path).absolutePath() + u'/' + files[1]);
    ASSERT_TRUE(files[1].startsWith(QStringLiteral("registry.reg.damaged-")));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // The copy must hold the original bytes, not the readable part written out again.
    EXPECT_EQ(aside.readAll(), GetParam().content);
    // The new file was written from what had been read, so the next start finds nothing to report.
    RegistryStore after(path);
    EXPECT_FALSE(after.WasDamaged());
}

// A bad line costs only itself: in "cut string" the value after the unclosed quote is still read.
// Without the header nothing is taken, although "good" is there. A file of no bytes counts as
// damaged too. In "odd hex" and "value before key" no value is named "good", so false is expected
// there.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryStoreDamage,
    ::testing::Values(
        DamagedCase{"bad line", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"good\"=dword:1\n\"x\"=what\n", true},
        DamagedCase{"cut string", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"abc\n\"good\"=dword:1\n", true},
        DamagedCase{"not utf8", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"good\"=\"\xff\xfe\"\n", true},
        DamagedCase{"no header", "[HKEY_CURRENT_USER\\A]\n\"good\"=dword:1\n", false},
        DamagedCase{"empty", "", false},
        DamagedCase{"odd hex", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex:0,1\n", false},
        DamagedCase{"value before key", "Windows Registry Editor Version 5.00\n\"x\"=dword:1\n", false}),
    [](const auto& param) {
        // GoogleTest accepts only letters, digits and underscores in the name of a case, so the
        // spaces are replaced.
        QString name = QString::fromLatin1(param.param.what);
        return name.replace(u' ', u'_').toStdString();
    });

TEST(RegistryStore, FileThatCannotBeMovedAsideIsNeverOverwritten)
{
    // Root may rename in a read-only folder, but nobody renames in /proc.
    const bool root = ::geteuid() == 0;
    // The text of /proc/version has no registry header, so it is taken as damaged just like
    // "garbage".
    const QString path = root ? QStringLiteral("/proc/version") : storePath();
    if (!root)
        writeFile(path, "garbage");
    const QString folder = QFileInfo(path).absolutePath();
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray content = before.readAll();
    // Without write permission on the folder nothing in it can be renamed or created, but the file
    // can still be read.
    if (!root)
        ::chmod(QFile::encodeName(folder).constData(), 0500);
    {
        RegistryStore store(path);
        EXPECT_TRUE(store.WasDamaged());
        EXPECT_TRUE(store.DamageReport().contains(QStringLiteral("not saved"))) << store.DamageReport().toStdString();
        store.SetValue(key(store, QStringLiteral("HKEY_CURRENT_USER\\A")), QStringLiteral("v"), RegValue::Dword(1));
        // As the damaged file could not be kept under another name, saving is refused and the
        // change stays in memory.
        EXPECT_FALSE(store.Flush());
    }
    // Write permission is given back so that the temporary folder can be removed.
    if (!root)
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), content);
    if (!root) {
        EXPECT_EQ(filesBeside(path), QStringList{QStringLiteral("registry.reg")});
    }
}

TEST(RegistryStore, ChangesReachTheFileWithoutAnExplicitSave)
{
    const QString path = storePath();
    RegistryStore store(path);
    store.SetValue(key(store, QStringLiteral("HKEY_CURRENT_USER\\A")), QStringLiteral("v"), RegValue::Dword(7));
    // The store saves by itself after some delay, so the file is polled for. The limit turns a
    // save that never comes into a failed check below instead of a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!QFileInfo::exists(path) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A saved file appears under its name by a rename, so once it exists it is complete and can be
    // read at once.
    RegistryStore reader(path);
    RegValue v;
    EXPECT_TRUE(reader.GetValue(reader.OpenKey(reader.Root(), QStringLiteral("HKEY_CURRENT_USER\\A"), false),
                                QStringLiteral("v"), &v));
    EXPECT_EQ(v.number, 7u);
}

TEST(RegistryStore, ReloadOfTheProcessStoreReadsItsFile)
{
    RegistryStore& store = RegistryStore::Instance();
    EXPECT_EQ(store.FilePath(), qEnvironmentVariable("VELMORA_REGISTRY"));
    const RegKeyHandle k = key(store, QStringLiteral("HKEY_CURRENT_USER\\Reload"));
    store.SetValue(k, QStringLiteral("v"), RegValue::String(QStringLiteral("Ж")));
    // The value was set without a Flush and yet has to be there afterwards, so reloading must not
    // lose a change that is still unsaved.
    store.Reload();
    // Reloading ends all handles opened before it, so the key has to be opened again. The null
    // pointer serves where only the result of the call matters.
    EXPECT_FALSE(store.GetValue(k, QStringLiteral("v"), nullptr)); // an old handle
    RegValue v;
    EXPECT_TRUE(store.GetValue(key(store, QStringLiteral("HKEY_CURRENT_USER\\RELOAD")), QStringLiteral("V"), &v));
    EXPECT_EQ(v.text, QStringLiteral("Ж"));
}

// A program that ends while a later start already runs: the start reads
// again what the ending program saved after it read the file, and nothing
// the ending program changes once it let the file go reaches it.
TEST(RegistryStore, AStartReadsWhatAnEndingProgramSavedAndNothingItChangesLater)
{
    const QString path = storePath();
    // Returns -1 for a missing value. The numbers used in this test are small, so the two cannot
    // be confused.
    const auto number = [](RegistryStore& store, const QString& name) {
        RegValue v;
        return store.GetValue(key(store, QStringLiteral("HKEY_CURRENT_USER\\A")), name, &v) ? int(v.number) : -1;
    };
    const auto set = [](RegistryStore& store, const QString& name, DWORD value) {
        store.SetValue(key(store, QStringLiteral("HKEY_CURRENT_USER\\A")), name, RegValue::Dword(value));
    };
    // Stores on one path stand for separate programs: each has its own content in memory, and they
    // meet only in the file.
    RegistryStore ending(path);
    set(ending, QStringLiteral("v"), 1);
    ASSERT_TRUE(ending.Flush());

    RegistryStore start(path);
    EXPECT_FALSE(start.ReloadIfReplaced()) << "nothing new";
    set(ending, QStringLiteral("v"), 2);
    ASSERT_TRUE(ending.Flush());
    // The file was replaced since this store read it and the store has no unsaved change of its
    // own, so it takes the new content; the second call finds nothing newer.
    EXPECT_TRUE(start.ReloadIfReplaced());
    EXPECT_EQ(number(start, QStringLiteral("v")), 2);
    EXPECT_FALSE(start.ReloadIfReplaced());

    // From here on the ending store still accepts changes in memory, but Flush refuses to write
    // them.
    ending.StopSaving();
    set(ending, QStringLiteral("v"), 3);
    EXPECT_FALSE(ending.Flush());
    set(start, QStringLiteral("w"), 4);
    ASSERT_TRUE(start.Flush());
    // The store has to remember the file it wrote itself, or it would read its own save again and
    // end its handles for nothing.
    EXPECT_FALSE(start.ReloadIfReplaced()) << "its own save";

    // A change of its own is never dropped for the file.
    set(start, QStringLiteral("w"), 5);
    RegistryStore other(path);
    set(other, QStringLiteral("x"), 6);
    ASSERT_TRUE(other.Flush());
    // The file was replaced here as well, but w = 5 is not saved yet. Reloading would lose it, so
    // the call declines and the following Flush writes it.
    EXPECT_FALSE(start.ReloadIfReplaced());
    EXPECT_EQ(number(start, QStringLiteral("w")), 5);
    ASSERT_TRUE(start.Flush());

    RegistryStore after(path);
    EXPECT_EQ(number(after, QStringLiteral("v")), 2) << "the ending program's later change stays out";
    EXPECT_EQ(number(after, QStringLiteral("w")), 5);

    // Saving again, it writes what it holds.
    ending.ResumeSaving();
    // v = 3 was set while saving was stopped. It was kept as an unsaved change, so this Flush has
    // something to write.
    ASSERT_TRUE(ending.Flush());
    RegistryStore resumed(path);
    EXPECT_EQ(number(resumed, QStringLiteral("v")), 3);
}

// A program that starts while another one saves leaves that save alone: of
// the copies beside the file, only those no save holds are cleared away.
TEST(RegistryStore, AStartLeavesTheSaveOfAnotherProgramAlone)
{
    const QString path = storePath();
    RegistryStore saving(path);
    saving.SetValue(key(saving, QStringLiteral("HKEY_CURRENT_USER\\A")), QStringLiteral("v"), RegValue::Dword(1));
    // Written after the first store was opened, because opening a store clears such copies away.
    // Nobody holds this one.
    writeFile(path + QStringLiteral(".saving-crash1"), "left by a save cut short");

    // Stops the save when it flushes its copy: the text is written, but the rename to the final
    // name has not happened.
    vmtest::HeldFileCalls disk([&path](CFile::Fault fault, const QString& file) {
        return fault == CFile::Fault::Flush && file.startsWith(path + QStringLiteral(".saving-"));
    });
    bool saved = false;
    // The save needs a thread of its own, since it blocks inside Flush until the calls are let go.
    std::thread save([&] { saved = saving.Flush(); });
    // Without this wait the second store could start before the copy exists, and the check would
    // prove nothing.
    disk.WaitUntilHolding();
    {
        const RegistryStore start(path);
        // The file has not been saved under its own name yet, so the one file left is the copy
        // being held.
        EXPECT_EQ(filesBeside(path).size(), 1) << "the held copy stays, the one left goes";
    }
    disk.LetGo();
    // The join also makes the result that the thread wrote safe to read here.
    save.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(filesBeside(path), QStringList{QStringLiteral("registry.reg")});
    RegistryStore after(path);
    RegValue v;
    EXPECT_TRUE(after.GetValue(key(after, QStringLiteral("HKEY_CURRENT_USER\\A")), QStringLiteral("v"), &v));

    // A start that clears the save's copy away before the save held it: the
    // save makes another.
    saving.SetValue(key(saving, QStringLiteral("HKEY_CURRENT_USER\\A")), QStringLiteral("v"), RegValue::Dword(2));
    bool cleared = false;
    CFile::SetFaultHook([&](CFile::Fault fault, const QString& file) {
        // Runs once, as the save is about to open its copy: a store opened and closed at that
        // moment clears the copy away. The exchange sets the flag before that store is made, so an
        // open of its own does not start yet another one.
        if (fault == CFile::Fault::Open && file.startsWith(path + QStringLiteral(".saving-"))
            && !std::exchange(cleared, true))
            RegistryStore start(path);
        return 0;
    });
    // The hook refers to local variables, so it has to be removed on every way out, also when an
    // ASSERT returns early.
    const auto unhook = qScopeGuard([] { CFile::SetFaultHook({}); });
    EXPECT_TRUE(saving.Flush());
    // Shows that the hook was reached; otherwise the save would have succeeded without being
    // disturbed.
    EXPECT_TRUE(cleared);
    EXPECT_EQ(filesBeside(path), QStringList{QStringLiteral("registry.reg")});
    RegistryStore read(path);
    ASSERT_TRUE(read.GetValue(key(read, QStringLiteral("HKEY_CURRENT_USER\\A")), QStringLiteral("v"), &v));
    EXPECT_EQ(v.number, 2u);
}

// A saver killed at any moment leaves the last complete file behind.
TEST(RegistryStore, KilledWhileSavingLeavesAReadableFile)
{
    const QString path = storePath();
    for (int round = 0; round < 5; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RegistryStore store(path);
            const RegKeyHandle k = key(store, QStringLiteral("HKEY_CURRENT_USER\\Loop"));
            // 20000 letters of two bytes make each save about 40 kB, so that it takes longer and
            // is more likely to be hit by the kill.
            const QString filler(20000, u'ы');
            // The child never leaves this loop, so it cannot return into the test program; only
            // the signal ends it.
            for (DWORD i = 0;; ++i) {
                store.SetValue(k, QStringLiteral("counter"), RegValue::Dword(i));
                store.SetValue(k, QStringLiteral("filler"), RegValue::String(filler + QString::number(i)));
                store.Flush();
            }
        }
        // Killed after its first save, somewhere in a later one.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!QFileInfo::exists(path) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The delay grows from 20 ms over 57, 94 and 131 to 168 ms, so the rounds hit different
        // moments of the saving loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 37 * round));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child must have died from the signal; an exit of its own would mean that the loop
        // had failed.
        ASSERT_TRUE(WIFSIGNALED(status));

        // Opening the store also clears away a copy left by the killed save, which the check of
        // the folder at the end of the round depends on.
        RegistryStore loaded(path);
        ASSERT_FALSE(loaded.WasDamaged()) << loaded.DamageReport().toStdString();
        const RegKeyHandle k = loaded.OpenKey(loaded.Root(), QStringLiteral("HKEY_CURRENT_USER\\Loop"), false);
        RegValue counter;
        RegValue filler;
        ASSERT_TRUE(loaded.GetValue(k, QStringLiteral("counter"), &counter));
        ASSERT_TRUE(loaded.GetValue(k, QStringLiteral("filler"), &filler));
        // The filler ends in the number of its round, so this asks that both values in the file
        // come from the same round.
        EXPECT_TRUE(filler.text.endsWith(QString::number(counter.number)));
        EXPECT_EQ(filesBeside(path), QStringList{QStringLiteral("registry.reg")}); // no half-written file left
    }
}

// Readers see either the old or the new pair, never half of a write, and
// enumeration never runs past the values.
TEST(RegistryStore, EightReadersAndOneWriterStayConsistent)
{
    RegistryStore store{QString()};
    const RegKeyHandle k = key(store, QStringLiteral("HKEY_CURRENT_USER\\Threads"));
    // Set before the threads start, so a reader that finds no text or an empty one has met a fault
    // and not just an early moment.
    store.SetValue(k, QStringLiteral("text"), RegValue::String(QStringLiteral("0")));
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 8; ++r) {
        readers.emplace_back([&] {
            while (!stop) {
                RegValue v;
                if (!store.GetValue(k, QStringLiteral("text"), &v) || v.type != REG_SZ || v.text.isEmpty())
                    ++faults;
                // Count and name come from two calls, with the writer running in between. Values
                // are only added or replaced in this test, never deleted, so the last index stays
                // valid.
                const QString name = store.ValueName(k, store.ValueCount(k) - 1);
                if (name.isEmpty())
                    ++faults;
                RegValue counted;
                // Each number is stored under "n" and that number, so "n5" may only hold 5. The
                // type test passes over "text". The sum wraps to zero for 0xffffffff alone, a
                // number the writer does not store.
                if (store.GetValue(k, name, &counted) && counted.type == REG_DWORD && counted.number + 1 != 0
                    && name != QStringLiteral("n%1").arg(counted.number))
                    ++faults;
            }
        });
    }
    for (DWORD i = 0; i < 20000; ++i) {
        store.SetValue(k, QStringLiteral("text"), RegValue::String(QString::number(i)));
        // After the first 64 rounds these names all exist, and later rounds replace each value
        // with the same number.
        store.SetValue(k, QStringLiteral("n%1").arg(i % 64), RegValue::Dword(i % 64));
        if (i % 100 == 0)
            store.OpenKey(k, QStringLiteral("sub%1").arg(i), true);
        // Fifty rounds later the subkey is deleted again: "sub100" is made at 100 and removed at
        // 150. The last one, "sub19900", goes at 19950, so none is left when the loop ends.
        if (i % 100 == 50)
            store.DeleteKey(k, QStringLiteral("sub%1").arg(i - 50));
    }
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(store.SubkeyCount(k), 0);
}
