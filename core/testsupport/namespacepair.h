#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

// Two network namespaces of a test's own joined by a veth pair, removed again at the end.
// Nothing the test sends can leave them: the machine's own namespace has no end of the pair.
class NamespacePair
{
public:
    // Addresses that exist inside the two namespaces only.
    static QHostAddress sideA() { return QHostAddress(QStringLiteral("10.213.0.1")); }
    static QHostAddress sideB() { return QHostAddress(QStringLiteral("10.213.0.2")); }

    // Names unique to this process; nothing is made yet.
    explicit NamespacePair(const QString& tag);
    ~NamespacePair();
    NamespacePair(const NamespacePair&) = delete;
    NamespacePair& operator=(const NamespacePair&) = delete;

    // The ip tool, also where the search path leaves out the system directories.
    static QString ipTool();
    // Empty when both namespaces and the pair between them are up; else what failed.
    QString create();
    // Sockets made from now on by this thread belong to side A or B, until leave().
    bool enterA() { return enter(m_a); }
    bool enterB() { return enter(m_b); }
    bool leave();
    // Side B stops answering: its end of the pair goes down inside its namespace.
    bool silenceB();
    // Runs a program inside side A's namespace; true when it ends with 0.
    bool runInA(const QString& program, const QStringList& arguments);

private:
    static bool ip(const QStringList& arguments);
    // Enters the namespace and checks that this thread is really in it before anything is sent.
    static bool enter(const QString& name);

    QString m_a;
    QString m_b;
    int m_home = -1;
};
