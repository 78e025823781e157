#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>

// The text of a "Save.ini" for a test, written as the program expects it: GBK with CR LF.
struct SaveIni
{
    static constexpr int ROWS = 8;

    QString softname = QStringLiteral("测试终端");
    QString developer = QStringLiteral("技术支持：测试组");
    QString serverIp = QStringLiteral("127.0.0.1");
    QString serverPort = QStringLiteral("50000");
    std::array<QString, ROWS> enabled = {
        QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"),
        QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    std::array<QString, ROWS> comNum = {
        QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
        QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")};
    std::array<QString, ROWS> comBps = {QStringLiteral("9600"), QStringLiteral("9600"),
                                        QStringLiteral("9600"), QStringLiteral("9600"),
                                        QStringLiteral("9600"), QStringLiteral("9600"),
                                        QStringLiteral("9600"), QStringLiteral("38400")};

    // The optional Name keys, written last in their section and only when set.
    QString name;
    std::array<QString, ROWS> unitNames{};

    QStringList lines() const;
    QByteArray bytes() const;
};

// Decodes "Save.ini" bytes into their lines (CR LF separated).
QStringList IniLines(const QByteArray& bytes);
