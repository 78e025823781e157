#pragma once

#include <QList>

// Test stand-in for ending the process: records each exit instead of dying. Installs itself.
class FakeProcessExit
{
public:
    FakeProcessExit();
    ~FakeProcessExit();

    const QList<int>& codes() const { return m_codes; }
    bool exited() const { return !m_codes.isEmpty(); }

private:
    QList<int> m_codes;
};
