#pragma once

#include <QString>
#include <optional>

// Reads and writes single keys of the terminal's configuration file "Save.ini", straight on the
// file's GBK text, with the scratch file "System.tmp" in the program's directory.
class Pub_Ini
{
public:
    // An empty directory stands for the directory of the program file.
    explicit Pub_Ini(const QString& programDir = QString());

    // The value of one key of one section; the empty text after an error box.
    QString Ini_Read(const QString& path, const QString& section, const QString& key) const;
    // The value of a key of an optional section, read by lines and without any box: nothing when
    // the file, the section or the key is missing.
    std::optional<QString> iniFind(const QString& path, const QString& section,
                                   const QString& key) const;
    // Replaces the key's line by key + "=" + value. False when a file could not be read or
    // written; the configuration file then stays as it was. Temporary files that killed
    // earlier saves left beside it are removed first.
    bool Ini_Write(const QString& path, const QString& section, const QString& key,
                   const QString& value) const;

    QString programDir() const { return m_programDir; }
    QString scratchPath() const;
    // The configuration file of a program directory: the window's Strpath.
    static QString configPath(const QString& programDir);

private:
    QString m_programDir;
};
