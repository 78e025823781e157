#pragma once

#include "adaptersource.h"

#include <QList>
#include <QString>
#include <memory>

// Test stand-in for the adapter service: scripted records, scripted failures, counted calls.
// Its connections read the records as they are at each call, so a test can change them later.
class FakeAdapterSource : public AdapterSource
{
public:
    // One lookup by description: which connection (1 = first opened) served it, and the text.
    struct Lookup
    {
        int connection = 0;
        QString description;
    };

    FakeAdapterSource();
    ~FakeAdapterSource() override;

    void setRecords(const QList<AdapterRecord>& records);
    void setFailOpen(bool fail);
    void setFailList(bool fail);
    void setFailFind(bool fail);

    std::unique_ptr<AdapterConnection> open() override;

    int openCount() const;
    // Connections opened and not yet destroyed.
    int liveConnections() const;
    QList<Lookup> lookups() const;

private:
    struct State;
    class Connection;
    // Shared with the connections, which may outlive the source in a test's teardown.
    std::shared_ptr<State> m_state;
};
