#include "terminal/pubini.h"

#include "logcategories.h"
#include "messageboxes.h"
#include "program.h"
#include "regularfile.h"
#include "terminal/terminaltexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <algorithm>
#include <unistd.h>

namespace {
const QString CONFIG_NAME = QStringLiteral("Save.ini");
const QString SCRATCH_NAME = QStringLiteral("System.tmp");
const QString LINE_END = QStringLiteral("\r\n");
constexpr int TEMPORARY_SUFFIX_LETTERS = 6; // of a replacement's temporary file
// The 8-bit code page of the Chinese Windows installations the file comes from.
constexpr const char* CODE_PAGE = "GBK";

QString Decode(const QByteArray& bytes)
{
    QStringDecoder decoder(CODE_PAGE);
    return decoder(bytes);
}

QByteArray Encode(const QString& text)
{
    QStringEncoder encoder(CODE_PAGE);
    return encoder(text);
}

bool IsLineEnd(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Reads from pos to the line end, which is consumed but not returned. False at the end of the
// text, where a sequential file has no line left to give.
bool ReadLine(const QString& text, qsizetype& pos, QString* line)
{
    if (pos >= text.size())
        return false;
    const qsizetype start = pos;
    while (pos < text.size() && !IsLineEnd(text.at(pos)))
        ++pos;
    *line = text.mid(start, pos - start);
    if (pos < text.size() && text.at(pos) == QLatin1Char('\r'))
        ++pos;
    if (pos < text.size() && text.at(pos) == QLatin1Char('\n'))
        ++pos;
    return true;
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype pos = 0;
    QString line;
    while (ReadLine(text, pos, &line))
        lines.append(line);
    return lines;
}

bool EqualIgnoringCase(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsSectionHeader(const QString& line)
{
    return line.trimmed().startsWith(QLatin1Char('['));
}

bool IsBlank(const QString& line)
{
    return line.trimmed().isEmpty();
}

// The copy pass: the file's lines with the key's line of the section replaced. A section
// without the key gets it after its last key line; other sections are never touched.
QStringList ReplaceKeyLine(const QStringList& lines, const QString& section, const QString& key,
                           const QString& value)
{
    const QString wantedSection = section.trimmed();
    const QString wantedKey = key.trimmed();
    const QString keyLine = key + QLatin1Char('=') + value;
    QStringList out;
    qsizetype i = 0;
    while (i < lines.size()) {
        const QString& line = lines.at(i++);
        out.append(line);
        const QString trimmed = line.trimmed();
        if (!trimmed.contains(QLatin1Char('[')) || !trimmed.contains(wantedSection))
            continue;
        QStringList heldBlanks;
        while (i < lines.size() && !IsSectionHeader(lines.at(i))) {
            const QString& member = lines.at(i++);
            if (member.trimmed().contains(wantedKey)) {
                // The key line is replaced at its own place, blank lines before it kept there.
                out.append(heldBlanks);
                heldBlanks.clear();
                break;
            }
            if (IsBlank(member)) {
                heldBlanks.append(member);
                continue;
            }
            out.append(heldBlanks);
            heldBlanks.clear();
            out.append(member);
        }
        out.append(keyLine);
        out.append(heldBlanks);
    }
    return out;
}

bool WriteWhole(QFileDevice& file, const QByteArray& bytes)
{
    return file.write(bytes) == bytes.size() && file.flush();
}

bool IsAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// Qt draws each of its 6 letters from both cases; a name in one case only ("backup") is far
// more likely an operator's own copy than a leftover, and is kept.
bool MixedCase(QStringView letters)
{
    const auto upper = [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); };
    return std::any_of(letters.begin(), letters.end(), upper) &&
           !std::all_of(letters.begin(), letters.end(), upper);
}

// Where the system has no unnamed temporary files, the replacement is written to the file's
// name + "." + 6 random letters first; a save killed before its rename leaves that file behind.
void RemoveKilledSaves(const QString& path)
{
    const QFileInfo target(path);
    const QString prefix = target.fileName() + QLatin1Char('.');
    const QFileInfoList entries =
        target.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.size() != prefix.size() + TEMPORARY_SUFFIX_LETTERS || !name.startsWith(prefix))
            continue;
        const QStringView suffix = QStringView(name).mid(prefix.size());
        if (!std::all_of(suffix.begin(), suffix.end(), IsAsciiLetter) || !MixedCase(suffix) ||
            entry.ownerId() != ::geteuid())
            continue;
        QFile::remove(entry.filePath());
    }
}
} // namespace

Pub_Ini::Pub_Ini(const QString& programDir)
    : m_programDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir)
{
}

QString Pub_Ini::scratchPath() const
{
    return m_programDir + QLatin1Char('/') + SCRATCH_NAME;
}

QString Pub_Ini::configPath(const QString& programDir)
{
    return programDir + QLatin1Char('/') + CONFIG_NAME;
}

QString Pub_Ini::Ini_Read(const QString& path, const QString& section, const QString& key) const
{
    QString why;
    const std::optional<QByteArray> bytes = RegularFile::Read(path, &why);
    if (!bytes) {
        qCWarning(lcTerminalConfig).noquote() << TerminalTexts::CannotReadDetail(path, why);
        MessageBoxes::show(TerminalTexts::NODE_NOT_FOUND, ApplicationTitle(Program::Terminal));
        return {};
    }
    const QString text = Decode(*bytes);

    qsizetype pos = 0;
    while (pos < text.size()) {
        QString header;
        if (text.at(pos++) == QLatin1Char('[')) {
            while (pos < text.size()) {
                const QChar c = text.at(pos++);
                if (c == QLatin1Char(']'))
                    break;
                header.append(c);
            }
        }
        if (EqualIgnoringCase(header, section)) {
            // The two characters of the header's line end.
            if (text.size() - pos < 2) {
                MessageBoxes::show(TerminalTexts::NODE_NOT_FOUND,
                                   ApplicationTitle(Program::Terminal));
                return {};
            }
            pos += 2;
            break;
        }
    }

    // Everything since the previous key line counts as the name, line ends included.
    for (;;) {
        QString name;
        while (pos < text.size()) {
            const QChar c = text.at(pos++);
            if (c == QLatin1Char('='))
                break;
            name.append(c);
        }
        QString rest;
        while (!ReadLine(text, pos, &rest)) {
            // A file edited on Linux: read as ever, but the warning says what is likely wrong.
            const bool lfLineEnds =
                text.count(QLatin1Char('\n')) > text.count(QStringLiteral("\r\n"));
            qCWarning(lcTerminalConfig).noquote()
                << TerminalTexts::KeyNotFoundDetail(key, section, path, lfLineEnds);
            // At the end of the file every retry fails the same way, until the operator aborts.
            const MessageBoxes::Answer answer = MessageBoxes::show(
                TerminalTexts::KEY_NOT_FOUND, TerminalTexts::ERROR_INFO_TITLE,
                MessageBoxes::Icon::None, MessageBoxes::Buttons::AbortRetryIgnore);
            if (answer == MessageBoxes::Answer::Abort)
                return {};
        }
        if (EqualIgnoringCase(name, key))
            return rest;
    }
}

std::optional<QString> Pub_Ini::iniFind(const QString& path, const QString& section,
                                        const QString& key) const
{
    QString why;
    const std::optional<QByteArray> bytes = RegularFile::Read(path, &why);
    if (!bytes)
        return std::nullopt;
    const QStringList lines = SplitLines(Decode(*bytes));
    const QString wantedHeader = QLatin1Char('[') + section.trimmed() + QLatin1Char(']');
    bool inSection = false;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (IsSectionHeader(trimmed)) {
            inSection = EqualIgnoringCase(trimmed, wantedHeader);
            continue;
        }
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (inSection && equals > 0 && EqualIgnoringCase(trimmed.left(equals).trimmed(), key))
            return trimmed.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

bool Pub_Ini::Ini_Write(const QString& path, const QString& section, const QString& key,
                        const QString& value) const
{
    QString why;
    const std::optional<QByteArray> read = RegularFile::Read(path, &why);
    if (!read)
        return false;
    const QByteArray& oldBytes = *read;

    const QStringList lines = ReplaceKeyLine(SplitLines(Decode(oldBytes)), section, key, value);
    QString newText;
    for (const QString& line : lines)
        newText += line + LINE_END;
    const QByteArray newBytes = Encode(newText);

    QFile scratch(scratchPath());
    if (!scratch.open(QIODevice::WriteOnly | QIODevice::Truncate) || !WriteWhole(scratch, newBytes))
        return false;
    scratch.close();

    // A read-only file stays protected, although a rename could replace it.
    if (!QFileInfo(path).isWritable())
        return false;
    RemoveKilledSaves(path);
    // Replaced whole by a rename, so that a power cut never leaves half a file.
    QSaveFile replacement(path);
    if (!replacement.open(QIODevice::WriteOnly) || !WriteWhole(replacement, newBytes))
        return false;
    return replacement.commit();
}
