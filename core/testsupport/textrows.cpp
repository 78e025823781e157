#include "textrows.h"

#include <QString>
#include <QTest>

namespace TextRows {
void Columns()
{
    QTest::addColumn<QString>("produced");
    QTest::addColumn<QString>("expected");
}

void Row(const char* name, const QString& produced, const QString& expected)
{
    QTest::newRow(name) << produced << expected;
}

void Compare()
{
    QFETCH(QString, produced);
    QFETCH(QString, expected);
    QCOMPARE(produced, expected);
}
} // namespace TextRows
