#include "filebytes.h"
#include "logcapture.h"
#include "program.h"
#include "scriptedmessageboxes.h"
#include "terminal/pubini.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using Answer = MessageBoxes::Answer;
// Lets a table column carry a list of scripted answers, which QFETCH takes back out by this exact
// type.
Q_DECLARE_METATYPE(QList<MessageBoxes::Answer>)

namespace {
// Which message box a read is expected to show. The boxes differ in text, title and buttons, so
// readsValue checks each kind in full.
enum class Box
{
    None,
    NodeNotFound,
    KeyNotFound
};

QString Crlf(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QStringList ExampleLines()
{
    QStringList lines = {
        QStringLiteral("[System]"),
        QStringLiteral("Softname=报警联网终端"),
        QStringLiteral("Developer=技术支持：设备供应商"),
        QStringLiteral("Server_IP=192.168.1.100"),
        QStringLiteral("Server_Port=50000"),
    };
    for (int n = 1; n <= 8; ++n) {
        lines << QStringLiteral("[Com%1]").arg(n) << QStringLiteral("Enabled=%1").arg(n <= 2)
              << QStringLiteral("Com_Num=%1").arg(n)
              << QStringLiteral("Com_Bps=%1").arg(n == 8 ? 38400 : 9600);
    }
    return lines;
}

QString Example()
{
    return Crlf(ExampleLines());
}

// The example with one line replaced, by index.
QString ExampleWith(int index, const QString& line)
{
    QStringList lines = ExampleLines();
    lines[index] = line;
    return Crlf(lines);
}

QByteArray Gbk(const QString& text)
{
    QStringEncoder encoder("GBK");
    return encoder(text);
}

} // namespace

// Has to stand outside the unnamed namespace, because the macro specialises a template of Qt's at
// global scope.
Q_DECLARE_METATYPE(Box)

class tst_PubIni : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each row, not just before each test function. Replacing the
    // pointer deletes the previous directory, so no row sees files of another.
    void init();

    void readsValue_data();
    void readsValue();
    void keyBoxComesBackUntilAbort_data();
    void keyBoxComesBackUntilAbort();
    void missingKeyWarningNamesLfLineEnds_data();
    void missingKeyWarningNamesLfLineEnds();

    void writeReplacesKeyLine_data();
    void writeReplacesKeyLine();
    void replacementKeepsPermissions();
    void addedKeyIsReadBack();
    void gbkTextSurvivesRewriteByteExactly();
    void failedWriteKeepsFileAndReportsFailure_data();
    void failedWriteKeepsFileAndReportsFailure();
    void writeRemovesLeftoversOfKilledSaves_data();
    void writeRemovesLeftoversOfKilledSaves();

    void defaultFileHoldsNewcomerSettings();

private:
    QString configPath() const { return Pub_Ini::configPath(m_dir->path()); }
    // A write also leaves the complete new text at this path, and it stays there after the write;
    // writeReplacesKeyLine checks its content.
    QString scratchPath() const { return m_dir->path() + QStringLiteral("/System.tmp"); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_PubIni::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_PubIni::readsValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<Box>("box");

    const QString sys = QStringLiteral("System");
    QTest::newRow("port of the example") << Example() << sys << QStringLiteral("Server_Port")
                                         << QStringLiteral("50000") << Box::None;
    QTest::newRow("names in other letter case")
        << Example() << QStringLiteral("sYSTEM") << QStringLiteral("SERVER_port")
        << QStringLiteral("50000") << Box::None;
    QTest::newRow("chinese value") << Example() << sys << QStringLiteral("Developer")
                                   << QStringLiteral("技术支持：设备供应商") << Box::None;
    QTest::newRow("value with blanks and a further =")
        << ExampleWith(2, QStringLiteral("Developer= a b = c ")) << sys
        << QStringLiteral("Developer") << QStringLiteral(" a b = c ") << Box::None;
    QTest::newRow("empty value") << ExampleWith(2, QStringLiteral("Developer=")) << sys
                                 << QStringLiteral("Developer") << QString() << Box::None;
    QTest::newRow("last line without line end")
        << Example().chopped(2) << QStringLiteral("Com8") << QStringLiteral("Com_Bps")
        << QStringLiteral("38400") << Box::None;
    QTest::newRow("blanks around = do not match")
        << ExampleWith(4, QStringLiteral("Server_Port = 50000")) << sys
        << QStringLiteral("Server_Port") << QString() << Box::KeyNotFound;

    const QString blankAfterHeader =
        Example().replace(QStringLiteral("[System]\r\n"), QStringLiteral("[System]\r\n\r\n"));
    QTest::newRow("blank line after header hides the first key")
        << blankAfterHeader << sys << QStringLiteral("Softname") << QString() << Box::KeyNotFound;
    QTest::newRow("blank line after header, later key readable")
        << blankAfterHeader << sys << QStringLiteral("Developer")
        << QStringLiteral("技术支持：设备供应商") << Box::None;

    QStringList noBpsInCom1 = ExampleLines();
    noBpsInCom1.removeAt(8); // Com_Bps of Com1
    noBpsInCom1[11] = QStringLiteral("Com_Bps=4800");
    QTest::newRow("key found in a later section")
        << Crlf(noBpsInCom1) << QStringLiteral("Com1") << QStringLiteral("Com_Bps")
        << QStringLiteral("4800") << Box::None;
    QTest::newRow("missing section shows the key box")
        << Example() << QStringLiteral("Com9") << QStringLiteral("Enabled") << QString()
        << Box::KeyNotFound;
    QTest::newRow("header at the end of the file")
        << Example() + QStringLiteral("[Com9]") << QStringLiteral("Com9")
        << QStringLiteral("Enabled") << QString() << Box::NodeNotFound;
    QTest::newRow("header with one character after it")
        << Example() + QStringLiteral("[Com9]\r") << QStringLiteral("Com9")
        << QStringLiteral("Enabled") << QString() << Box::NodeNotFound;
}

void tst_PubIni::readsValue()
{
    QFETCH(QString, text);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(Box, box);
    QVERIFY(WriteFileBytes(configPath(), Gbk(text)));

    ScriptedMessageBoxes boxes;
    const QString read = Pub_Ini(m_dir->path()).Ini_Read(configPath(), section, key);
    QCOMPARE(read, value);
    switch (box) {
    case Box::None:
        QCOMPARE(boxes.boxes().size(), 0);
        break;
    case Box::NodeNotFound:
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().at(0).text, QStringLiteral("节点未找到"));
        QCOMPARE(boxes.boxes().at(0).title, ApplicationTitle(Program::Terminal));
        QCOMPARE(boxes.boxes().at(0).icon, MessageBoxes::Icon::None);
        QCOMPARE(boxes.boxes().at(0).buttons, MessageBoxes::Buttons::Ok);
        break;
    case Box::KeyNotFound:
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().at(0).text, QStringLiteral("在文件中没有找到所要查找的字段"));
        QCOMPARE(boxes.boxes().at(0).title, QStringLiteral("错误信息"));
        QCOMPARE(boxes.boxes().at(0).icon, MessageBoxes::Icon::None);
        QCOMPARE(boxes.boxes().at(0).buttons, MessageBoxes::Buttons::AbortRetryIgnore);
        break;
    }
}

// Only Abort ends the asking; Retry and Ignore both bring the same box back. So each row ends in
// Abort, and the number of boxes equals the number of answers: retry, ignore, retry, abort makes
// four.
void tst_PubIni::keyBoxComesBackUntilAbort_data()
{
    QTest::addColumn<QList<Answer>>("answers");
    QTest::newRow("abort") << QList<Answer>{Answer::Abort};
    QTest::newRow("retry, then abort") << QList<Answer>{Answer::Retry, Answer::Abort};
    QTest::newRow("ignore, then abort") << QList<Answer>{Answer::Ignore, Answer::Abort};
    QTest::newRow("retry, ignore, retry, abort")
        << QList<Answer>{Answer::Retry, Answer::Ignore, Answer::Retry, Answer::Abort};
}

void tst_PubIni::keyBoxComesBackUntilAbort()
{
    QFETCH(QList<Answer>, answers);
    QVERIFY(WriteFileBytes(configPath(), Gbk(Example())));
    ScriptedMessageBoxes boxes;
    for (Answer a : answers)
        boxes.queue(a);

    QCOMPARE(Pub_Ini(m_dir->path())
                 .Ini_Read(configPath(), QStringLiteral("System"), QStringLiteral("NoSuchKey")),
             QString());
    QCOMPARE(boxes.boxes().size(), answers.size());
    for (const auto& box : boxes.boxes())
        QCOMPARE(box.text, QStringLiteral("在文件中没有找到所要查找的字段"));
}

void tst_PubIni::missingKeyWarningNamesLfLineEnds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("warning"); // %1 the file
    QTest::newRow("CR LF, the key is missing")
        << Example() << QStringLiteral("NoSuchKey")
        << QStringLiteral("key NoSuchKey of section System not found in %1");
    QTest::newRow("LF, the key is there")
        << Example().replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        << QStringLiteral("Softname")
        << QStringLiteral("key Softname of section System not found in %1 (the file has LF line "
                          "ends; CR LF is expected)");
}

void tst_PubIni::missingKeyWarningNamesLfLineEnds()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, warning);
    QVERIFY(WriteFileBytes(configPath(), Gbk(text)));
    ScriptedMessageBoxes boxes;
    boxes.queue(Answer::Abort);
    LogCapture log("quillon.terminal.config");
    QCOMPARE(Pub_Ini(m_dir->path()).Ini_Read(configPath(), QStringLiteral("System"), key),
             QString());
    QCOMPARE(log.at(QtWarningMsg), QStringList{warning.arg(configPath())});
}

void tst_PubIni::writeReplacesKeyLine_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("after");

    QTest::newRow("enabled of Com2 to 0")
        << Example() << QStringLiteral("Com2") << QStringLiteral("Enabled") << QStringLiteral("0")
        << ExampleWith(10, QStringLiteral("Enabled=0"));
    QTest::newRow("indented line with blanks around =")
        << ExampleWith(7, QStringLiteral("   Com_Num = 1 ")) << QStringLiteral("Com1")
        << QStringLiteral("Com_Num") << QStringLiteral("3")
        << ExampleWith(7, QStringLiteral("Com_Num=3"));
    QTest::newRow("value kept exactly as passed")
        << Example() << QStringLiteral("Com3") << QStringLiteral("Com_Bps")
        << QStringLiteral(" 9600 baud=fast")
        << ExampleWith(16, QStringLiteral("Com_Bps= 9600 baud=fast"));
    QTest::newRow("missing section leaves the lines unchanged")
        << Example() << QStringLiteral("Com9") << QStringLiteral("Enabled") << QStringLiteral("1")
        << Example();
    QTest::newRow("header in other letter case is not the section")
        << Example().replace(QStringLiteral("[Com2]"), QStringLiteral("[com2]"))
        << QStringLiteral("Com2") << QStringLiteral("Enabled") << QStringLiteral("0")
        << Example().replace(QStringLiteral("[Com2]"), QStringLiteral("[com2]"));
    QTest::newRow("file without final line end gains one")
        << Example().chopped(2) << QStringLiteral("Com8") << QStringLiteral("Enabled")
        << QStringLiteral("0") << Example();
    QTest::newRow("lone LF line ends become CR LF")
        << Example().replace(QStringLiteral("\r\n"), QStringLiteral("\n")) << QStringLiteral("Com9")
        << QStringLiteral("Enabled") << QStringLiteral("0") << Example();

    QStringList noBpsInCom1 = ExampleLines();
    noBpsInCom1.removeAt(8);
    QStringList addedInCom1 = ExampleLines();
    addedInCom1[8] = QStringLiteral("Com_Bps=4800");
    QTest::newRow("key missing from its section is added at the section's end")
        << Crlf(noBpsInCom1) << QStringLiteral("Com1") << QStringLiteral("Com_Bps")
        << QStringLiteral("4800") << Crlf(addedInCom1);
    QStringList withBlanks = noBpsInCom1;
    withBlanks.insert(8, QString());
    QStringList addedBeforeBlanks = addedInCom1;
    addedBeforeBlanks.insert(9, QString());
    QTest::newRow("added key goes before blank lines at the section's end")
        << Crlf(withBlanks) << QStringLiteral("Com1") << QStringLiteral("Com_Bps")
        << QStringLiteral("4800") << Crlf(addedBeforeBlanks);
    QStringList blankBeforeKey = ExampleLines();
    blankBeforeKey.insert(1, QString());
    QStringList blankBeforeKeyWritten = blankBeforeKey;
    blankBeforeKeyWritten[2] = QStringLiteral("Softname=Q");
    QTest::newRow("blank line before the key line stays before it")
        << Crlf(blankBeforeKey) << QStringLiteral("System") << QStringLiteral("Softname")
        << QStringLiteral("Q") << Crlf(blankBeforeKeyWritten);
    QStringList noBpsInCom8 = ExampleLines();
    noBpsInCom8.removeLast();
    QTest::newRow("key missing from the last section is added at the end")
        << Crlf(noBpsInCom8) << QStringLiteral("Com8") << QStringLiteral("Com_Bps")
        << QStringLiteral("38400") << Example();
    QStringList otherCase = ExampleLines();
    otherCase[10] = QStringLiteral("enabled=1");
    QStringList otherCaseAdded = otherCase;
    otherCaseAdded.insert(13, QStringLiteral("Enabled=0"));
    QTest::newRow("key in other letter case is not the key line")
        << Crlf(otherCase) << QStringLiteral("Com2") << QStringLiteral("Enabled")
        << QStringLiteral("0") << Crlf(otherCaseAdded);
}

void tst_PubIni::writeReplacesKeyLine()
{
    QFETCH(QString, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, after);
    QVERIFY(WriteFileBytes(configPath(), Gbk(before)));

    QVERIFY(Pub_Ini(m_dir->path()).Ini_Write(configPath(), section, key, value));
    QStringDecoder decoder("GBK");
    QCOMPARE(QString(decoder(ReadFileBytes(configPath()))), after);
    QCOMPARE(ReadFileBytes(configPath()), Gbk(after));
    QCOMPARE(ReadFileBytes(scratchPath()), Gbk(after));
    // The replacement leaves no temporary file behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("Save.ini"), QStringLiteral("System.tmp")}));
}

void tst_PubIni::replacementKeepsPermissions()
{
    QVERIFY(WriteFileBytes(configPath(), Gbk(Example())));
    const QFile::Permissions owned = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(configPath(), owned));

    QVERIFY(Pub_Ini(m_dir->path())
                .Ini_Write(configPath(), QStringLiteral("Com2"), QStringLiteral("Enabled"),
                           QStringLiteral("0")));
    QCOMPARE(QFile::permissions(configPath()) & ~(QFile::ReadUser | QFile::WriteUser), owned);
}

void tst_PubIni::addedKeyIsReadBack()
{
    QStringList lines = ExampleLines();
    lines.removeAt(8); // Com_Bps of Com1
    QVERIFY(WriteFileBytes(configPath(), Gbk(Crlf(lines))));
    const Pub_Ini ini(m_dir->path());

    QVERIFY(ini.Ini_Write(configPath(), QStringLiteral("Com1"), QStringLiteral("Com_Bps"),
                          QStringLiteral("4800")));
    ScriptedMessageBoxes boxes;
    QCOMPARE(ini.Ini_Read(configPath(), QStringLiteral("Com1"), QStringLiteral("Com_Bps")),
             QStringLiteral("4800"));
    QCOMPARE(ini.Ini_Read(configPath(), QStringLiteral("Com2"), QStringLiteral("Com_Bps")),
             QStringLiteral("9600"));
    QCOMPARE(boxes.boxes().size(), 0);
}

void tst_PubIni::gbkTextSurvivesRewriteByteExactly()
{
    // Written on a Chinese Windows: 报警 is B1 A8 BE AF in GBK.
    const QByteArray head = "[System]\r\nSoftname=\xB1\xA8\xBE\xAF\r\nServer_IP=10.0.0.1\r\n";
    const QByteArray tail = "[Com1]\r\nEnabled=1\r\n";
    QVERIFY(WriteFileBytes(configPath(), head + tail));
    const Pub_Ini ini(m_dir->path());

    // Writes the value that is already there. The file is decoded, rebuilt and encoded again all
    // the same, and the bytes must come out identical, the Chinese ones included.
    QVERIFY(ini.Ini_Write(configPath(), QStringLiteral("Com1"), QStringLiteral("Enabled"),
                          QStringLiteral("1")));
    QCOMPARE(ReadFileBytes(configPath()), head + tail);
    QCOMPARE(ini.Ini_Read(configPath(), QStringLiteral("System"), QStringLiteral("Softname")),
             QStringLiteral("报警"));

    // Now the Chinese value itself changes, to the GBK bytes D6 D5 B6 CB, while the lines around
    // it keep their bytes.
    QVERIFY(ini.Ini_Write(configPath(), QStringLiteral("System"), QStringLiteral("Softname"),
                          QStringLiteral("终端")));
    QCOMPARE(ReadFileBytes(configPath()),
             QByteArray("[System]\r\nSoftname=\xD6\xD5\xB6\xCB\r\nServer_IP=10.0.0.1\r\n") + tail);
}

// The column is a keyword that selects the preparation in the test below; a new row needs a branch
// of its own there, or the write would simply succeed.
void tst_PubIni::failedWriteKeepsFileAndReportsFailure_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("scratch path is a directory") << QStringLiteral("scratch dir");
    QTest::newRow("configuration path is a directory") << QStringLiteral("config dir");
    QTest::newRow("configuration file missing") << QStringLiteral("missing");
    QTest::newRow("configuration directory takes no new file") << QStringLiteral("proc");
    QTest::newRow("read-only configuration file") << QStringLiteral("read-only");
}

void tst_PubIni::failedWriteKeepsFileAndReportsFailure()
{
    QFETCH(QString, failure);
    QString path = configPath();
    QVERIFY(WriteFileBytes(path, Gbk(Example())));
    if (failure == QLatin1String("scratch dir")) {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("System.tmp")));
    } else if (failure == QLatin1String("config dir")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Save.ini")));
    } else if (failure == QLatin1String("missing")) {
        QVERIFY(QFile::remove(path));
    } else if (failure == QLatin1String("proc")) {
        // Readable, but no file can be created beside it, not even by root.
        path = QStringLiteral("/proc/version");
    } else if (failure == QLatin1String("read-only")) {
        if (geteuid() == 0)
            QSKIP("root writes read-only files");
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    }
    const QByteArray before = ReadFileBytes(path);

    QVERIFY(!Pub_Ini(m_dir->path())
                 .Ini_Write(path, QStringLiteral("Com2"), QStringLiteral("Enabled"),
                            QStringLiteral("0")));
    QCOMPARE(ReadFileBytes(path), before);
    if (failure == QLatin1String("missing"))
        QVERIFY(!QFile::exists(path));
}

// A save that is killed leaves a temporary file beside the configuration. The next write removes
// regular files of the same owner named Save.ini, a dot and exactly six letters in mixed case. The
// rows step over each limit of that rule once, so that copies made by an operator survive.
void tst_PubIni::writeRemovesLeftoversOfKilledSaves_data()
{
    QTest::addColumn<QString>("name"); // empty: a temporary file named by Qt itself
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    const QString file = QStringLiteral("file");
    QTest::newRow("temporary file named by Qt") << QString() << file << true;
    QTest::newRow("six letters") << "Save.ini.AbCdEf" << file << true;
    QTest::newRow("five letters") << "Save.ini.AbCdE" << file << false;
    QTest::newRow("seven letters") << "Save.ini.AbCdEfG" << file << false;
    QTest::newRow("digits") << "Save.ini.AbC123" << file << false;
    // Six letters as well, so only the single letter case tells this copy from a leftover.
    QTest::newRow("operator's lower-case copy") << "Save.ini.backup" << file << false;
    QTest::newRow("operator's upper-case copy") << "Save.ini.BACKUP" << file << false;
    QTest::newRow("another file's name") << "Save.inx.AbCdEf" << file << false;
    QTest::newRow("longer name") << "OldSave.ini.AbCdEf" << file << false;
    QTest::newRow("directory") << "Save.ini.QwErTy" << QStringLiteral("dir") << false;
    // The name fits the rule, but the entry is a link. It must stay, and so must the file it
    // points to.
    QTest::newRow("symbolic link") << "Save.ini.LiNkEd" << QStringLiteral("link") << false;
    QTest::newRow("another user's file") << "Save.ini.NoBoDy" << QStringLiteral("foreign") << false;
}

void tst_PubIni::writeRemovesLeftoversOfKilledSaves()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    QVERIFY(WriteFileBytes(configPath(), Gbk(Example())));
    const QString target = m_dir->filePath(QStringLiteral("target"));
    QVERIFY(WriteFileBytes(target, "kept"));
    QString leftover = m_dir->filePath(name);
    if (name.isEmpty()) {
        // One name in 32 comes out in a single case, which is kept as an operator's copy: draw
        // again until the name is one a save leaves.
        const auto mixedCase = [](const QString& letters) {
            return letters != letters.toLower() && letters != letters.toUpper();
        };
        std::unique_ptr<QTemporaryFile> named;
        for (int draw = 0; draw < 100 && !(named && mixedCase(named->fileName().right(6)));
             ++draw) {
            named = std::make_unique<QTemporaryFile>(configPath() + QStringLiteral(".XXXXXX"));
            QVERIFY(named->open());
        }
        QVERIFY(mixedCase(named->fileName().right(6)));
        named->setAutoRemove(false);
        named->write(Gbk(Example()).left(20)); // cut short, as by a kill
        named->close();
        leftover = named->fileName();
    } else if (kind == QLatin1String("dir")) {
        QVERIFY(QDir(m_dir->path()).mkdir(name));
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(target, leftover));
    } else {
        QVERIFY(WriteFileBytes(leftover, "[System]\r\n"));
        if (kind == QLatin1String("foreign")) {
            if (geteuid() != 0)
                QSKIP("only root gives a file to another user");
            QCOMPARE(::chown(QFile::encodeName(leftover).constData(), 65534, 65534), 0);
        }
    }

    QVERIFY(Pub_Ini(m_dir->path())
                .Ini_Write(configPath(), QStringLiteral("Com2"), QStringLiteral("Enabled"),
                           QStringLiteral("0")));
    struct stat entry
    {
    };
    QCOMPARE(::lstat(QFile::encodeName(leftover).constData(), &entry) == 0, !removed);
    QCOMPARE(ReadFileBytes(configPath()), Gbk(ExampleWith(10, QStringLiteral("Enabled=0"))));
    QCOMPARE(ReadFileBytes(target), QByteArray("kept"));
}

// The build passes the path of the default configuration as a macro. The file is first checked as
// bytes, then copied to the test directory and read through Ini_Read, so its layout must satisfy
// the strict matching of a read.
void tst_PubIni::defaultFileHoldsNewcomerSettings()
{
    const QByteArray bytes = ReadFileBytes(QStringLiteral(QUILLON_DEFAULT_INI));
    QVERIFY(!bytes.isEmpty());
    QVERIFY(bytes.endsWith("\r\n"));
    // As many LF as CR LF, and below as many CR as CR LF, means that no line end stands alone. A
    // bare LF would hide the keys from a read.
    QCOMPARE(bytes.count("\n"), bytes.count("\r\n"));
    QCOMPARE(bytes.count("\r"), bytes.count("\r\n"));
    QStringDecoder decoder("GBK");
    const QString text = decoder(bytes);
    // Asked after the decoding, as the error flag is set by the bytes that went through the
    // decoder.
    QVERIFY(!decoder.hasError());
    QVERIFY(WriteFileBytes(configPath(), bytes));

    ScriptedMessageBoxes boxes;
    const Pub_Ini ini(m_dir->path());
    // The reads share one box recorder, so a key that is missing in any of them shows in the count
    // of boxes at the end.
    const auto read = [&](const QString& section, const char* key) {
        return ini.Ini_Read(configPath(), section, QString::fromLatin1(key));
    };
    const QString sys = QStringLiteral("System");
    QVERIFY(read(sys, "Softname").contains(QStringLiteral("报警")));
    QVERIFY(!read(sys, "Developer").isEmpty());
    QCOMPARE(read(sys, "Server_IP"), QStringLiteral("127.0.0.1"));
    QCOMPARE(read(sys, "Server_Port"), QStringLiteral("50000"));
    for (int n = 1; n <= 8; ++n) {
        const QString com = QStringLiteral("Com%1").arg(n);
        QCOMPARE(read(com, "Enabled"), n <= 2 ? QStringLiteral("1") : QStringLiteral("0"));
        // The number differs in each section, so a Com_Num missing from Com1 would show as the 2
        // of Com2.
        QCOMPARE(read(com, "Com_Num"), QString::number(n));
        QCOMPARE(read(com, "Com_Bps"), QStringLiteral("9600"));
    }
    QCOMPARE(boxes.boxes().size(), 0);
    // Five lines for System and four for each of eight ports make 37. This catches a missing line
    // that the reads above can't notice, such as Com_Bps of Com1, which would be answered with the
    // same 9600 from Com2.
    QCOMPARE(text.count(QStringLiteral("\r\n")), 5 + 8 * 4);
}

QTEST_GUILESS_MAIN(tst_PubIni)
#include "tst_pubini.moc"
