#include "virtualdisplay.h"

#include <QTest>

namespace {
const QString XVFB = QStringLiteral("Xvfb");
// -displayfd 1: Xvfb picks a free number and writes it to stdout once it accepts clients.
// -noreset: without it the server resets whenever its last client leaves, and a program that
// connects during the reset (the next test's, right after the last one ended) is refused.
const QStringList XVFB_ARGUMENTS{QStringLiteral("-displayfd"),   QStringLiteral("1"),
                                 QStringLiteral("-screen"),      QStringLiteral("0"),
                                 QStringLiteral("1600x1024x24"), QStringLiteral("-nolisten"),
                                 QStringLiteral("tcp"),          QStringLiteral("-noreset")};
} // namespace

bool VirtualDisplay::start(QString* error)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    if (!m_xvfb.start(XVFB, XVFB_ARGUMENTS, environment)) {
        *error = QStringLiteral("Xvfb did not start (is the package xvfb installed?)");
        return false;
    }
    QString number;
    const bool reported = QTest::qWaitFor(
        [&] {
            const QStringList lines = m_xvfb.output().split(QLatin1Char('\n'));
            for (const QString& line : lines) {
                bool ok = false;
                line.trimmed().toInt(&ok);
                if (ok) {
                    number = line.trimmed();
                    return true;
                }
            }
            return !m_xvfb.running();
        },
        READY_WAIT);
    if (!reported || number.isEmpty()) {
        *error = QStringLiteral("Xvfb reported no display number: ") + m_xvfb.output();
        m_xvfb.kill();
        return false;
    }
    m_name = QLatin1Char(':') + number;
    return true;
}

void VirtualDisplay::stop()
{
    m_xvfb.stop();
    m_name.clear();
}

QProcessEnvironment VirtualDisplay::environment(const QString& runtimeDirectory) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!runtimeDirectory.isEmpty())
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory);
    return environment;
}
