#pragma once
// Force-included into every test by quillon_add_test: a warning that no test expects fails the
// test function that caused it. Qt Test's own list of expected messages (QTest::ignoreMessage) is
// consulted before QTest::failOnWarning, and failOnWarning only lasts one test function, so a
// handler in front of Qt Test's registers it again with every warning, then passes the message on.
#include <QRegularExpression>
#include <QtTest/qtest.h>

namespace QuillonTestMain {
// Notes of the platform that say nothing about the code under test.
inline const QRegularExpression& UnexpectedWarning()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?!QStandardPaths: |This plugin does not support |QFont::|qt\\.qpa\\.)"));
    return pattern;
}

inline QtMessageHandler& TestLibHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void FailOnUnexpectedWarning(QtMsgType type, const QMessageLogContext& context,
                                    const QString& message)
{
    // The programs' own log lines at warning level are what the code under test is meant to
    // say; tests check them through the log. They reach Qt Test as notes, never as failures.
    if (type == QtWarningMsg && context.category &&
        qstrncmp(context.category, "quillon.", 8) == 0) {
        TestLibHandler()(QtInfoMsg, context, message);
        return;
    }
    if (type == QtWarningMsg) // Qt 6.4 matches warnings alone against failOnWarning
        QTest::failOnWarning(UnexpectedWarning());
    TestLibHandler()(type, context, message);
}

inline int Exec(QObject* testObject, int argc, char** argv)
{
    QTest::qInit(testObject, argc, argv); // installs Qt Test's handler
    TestLibHandler() = qInstallMessageHandler(FailOnUnexpectedWarning);
    const int result = QTest::qRun();
    qInstallMessageHandler(TestLibHandler());
    QTest::qCleanup();
    return result;
}
} // namespace QuillonTestMain

// QTEST_MAIN, QTEST_GUILESS_MAIN and QTEST_APPLESS_MAIN all expand to this.
#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                        \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        __VA_ARGS__                                                                                \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QuillonTestMain::Exec(&tc, argc, argv);                                             \
    }
