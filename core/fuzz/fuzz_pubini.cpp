// Fuzz target: reading and writing keys of a configuration file made of any bytes.
#include "filebytes.h"
#include "fuzzcheck.h"
#include "messageboxes.h"
#include "terminal/pubini.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>

namespace {
// Caps the bytes drawn for a value, so that most of a long input is left for the file's content.
constexpr int MAX_VALUE_LENGTH = 24;
const QString LEFTOVER = QStringLiteral("Save.ini.AbCdEf");

// Answers the key box with Retry a given number of times, then Abort; counts the boxes.
class CountingBoxes : public MessageBoxes
{
public:
    Answer ask(const QString&, const QString&, Icon, Buttons buttons) override
    {
        // Boxes with other buttons are counted too, but answering them Ok uses up no retry.
        ++m_shown;
        if (buttons != Buttons::AbortRetryIgnore)
            return Answer::Ok;
        // With 2 retries the answers run Retry, Retry, Abort: three boxes, which is why the target
        // allows retries + 1 for one read.
        return m_retries-- > 0 ? Answer::Retry : Answer::Abort;
    }
    void reset(int retries)
    {
        m_retries = retries;
        m_shown = 0;
    }
    int shown() const { return m_shown; }

private:
    int m_retries = 0;
    int m_shown = 0;
};

struct Fixture
{
    Fixture() { MessageBoxes::install(&boxes); }
    QTemporaryDir dir;
    CountingBoxes boxes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so the directory and the installed boxes outlive each run: what one input leaves on
    // disk is still there for the next, and the boxes need a reset per input.
    static Fixture fixture;
    FuzzCheck(fixture.dir.isValid(), "no temporary directory");
    static const std::array<std::pair<QString, QString>, 7> keys{{
        {QStringLiteral("System"), QStringLiteral("Server_IP")},
        {QStringLiteral("System"), QStringLiteral("Server_Port")},
        {QStringLiteral("sYSTEM"), QStringLiteral("SOFTNAME")},
        {QStringLiteral("Com1"), QStringLiteral("Enabled")},
        {QStringLiteral("Com8"), QStringLiteral("Com_Bps")},
        {QStringLiteral("Com9"), QStringLiteral("Com_Num")},
        {QStringLiteral("Com1"), QStringLiteral("Com")},
    }};

    FuzzedDataProvider input(data, size);
    const auto& [section, key] = keys[input.ConsumeIntegralInRange<size_t>(0, keys.size() - 1)];
    const int retries = input.ConsumeIntegralInRange(0, 3);
    const bool leftover = input.ConsumeBool();
    // Values come from single-line fields: no line ends.
    QString value = QString::fromUtf8(input.ConsumeRandomLengthString(MAX_VALUE_LENGTH));
    value.remove(QLatin1Char('\r'));
    value.remove(QLatin1Char('\n'));
    // Drawn last because it empties the input, leaving nothing for a later draw.
    const std::string file = input.ConsumeRemainingBytesAsString();

    const Pub_Ini ini(fixture.dir.path());
    const QString path = Pub_Ini::configPath(fixture.dir.path());
    const QString leftoverPath = QDir(fixture.dir.path()).filePath(LEFTOVER);
    FuzzCheck(WriteFileBytes(path, QByteArray(file.data(), qsizetype(file.size()))), "setting up");
    if (leftover)
        FuzzCheck(WriteFileBytes(leftoverPath, "[System]"), "setting up the leftover");

    fixture.boxes.reset(retries);
    (void)ini.Ini_Read(path, section, key);
    FuzzCheck(fixture.boxes.shown() <= retries + 1, "more boxes than answers asked for");

    FuzzCheck(ini.Ini_Write(path, section, key, value), "write refused in a writable directory");
    // This snapshot serves two checks: the scratch file must equal it, and so must the file after
    // a second write of the same value.
    const QByteArray once = ReadFileBytes(path);
    FuzzCheck(ReadFileBytes(ini.scratchPath()) == once, "scratch file differs from the file");
    FuzzCheck(!QFile::exists(leftoverPath), "leftover of a killed save kept");
    FuzzCheck(ini.Ini_Write(path, section, key, value), "second write refused");
    FuzzCheck(ReadFileBytes(path) == once, "writing the same value twice changed the file");

    // With no retries, the first Abort/Retry/Ignore box is answered Abort. This read runs over the
    // file as just written; its result is dropped, since only a crash would tell.
    fixture.boxes.reset(0);
    (void)ini.Ini_Read(path, section, key);
    return 0;
}
