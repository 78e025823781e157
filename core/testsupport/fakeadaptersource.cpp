/*
 * Serves scripted adapter records through connections that share one state block with the source
 * that opened them. Setters on the source change that block, so a connection already open sees new
 * records and failure flags at its next call. The shared pointer keeps the block alive for a
 * connection that outlives the source.
 */
#include "fakeadaptersource.h"

struct FakeAdapterSource::State
{
    QList<AdapterRecord> records;
    bool failOpen = false;
    bool failList = false;
    bool failFind = false;
    int opens = 0;
    int live = 0;
    QList<Lookup> lookups;
};

class FakeAdapterSource::Connection : public AdapterConnection
{
public:
    Connection(std::shared_ptr<State> state, int number)
        : m_state(std::move(state)), m_number(number)
    {
        ++m_state->live;
    }
    ~Connection() override { --m_state->live; }

    std::optional<QList<AdapterRecord>> listEnabled() override
    {
        if (m_state->failList)
            return std::nullopt;
        return m_state->records;
    }

    std::optional<QList<AdapterRecord>> findByDescription(const QString& description) override
    {
        // Logged before the failure check, so a lookup scripted to fail still shows up in
        // lookups().
        m_state->lookups.append({m_number, description});
        if (m_state->failFind)
            return std::nullopt;
        // Exact, case-sensitive match; duplicates all come back, in record order. No match gives
        // an empty list, while nullopt means failure.
        QList<AdapterRecord> found;
        for (const AdapterRecord& record : m_state->records) {
            if (record.description == description)
                found.append(record);
        }
        return found;
    }

private:
    std::shared_ptr<State> m_state;
    int m_number = 0;
};

FakeAdapterSource::FakeAdapterSource() : m_state(std::make_shared<State>()) {}

FakeAdapterSource::~FakeAdapterSource() = default;

void FakeAdapterSource::setRecords(const QList<AdapterRecord>& records)
{
    m_state->records = records;
}

void FakeAdapterSource::setFailOpen(bool fail)
{
    m_state->failOpen = fail;
}

void FakeAdapterSource::setFailList(bool fail)
{
    m_state->failList = fail;
}

void FakeAdapterSource::setFailFind(bool fail)
{
    m_state->failFind = fail;
}

std::unique_ptr<AdapterConnection> FakeAdapterSource::open()
{
    // Counted before the failure check, so a refused open uses up a number: after one failure the
    // next connection is number 2.
    ++m_state->opens;
    if (m_state->failOpen)
        return nullptr;
    return std::make_unique<Connection>(m_state, m_state->opens);
}

int FakeAdapterSource::openCount() const
{
    return m_state->opens;
}

int FakeAdapterSource::liveConnections() const
{
    return m_state->live;
}

QList<FakeAdapterSource::Lookup> FakeAdapterSource::lookups() const
{
    return m_state->lookups;
}
