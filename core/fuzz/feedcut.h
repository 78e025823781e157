#pragma once

#include "fuzzcheck.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <set>
#include <string>

// A framer fed a stream in the pieces that the byte boundaries cuts make, as TCP may cut it:
// everything the feeds gave, in order.
template <typename Framer, typename Stream>
auto FeedCut(Framer& framer, const Stream& stream, const std::set<qsizetype>& cuts)
{
    decltype(framer.feed(stream)) out;
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        out += framer.feed(stream.mid(from, cut - from));
        from = cut;
    }
    out += framer.feed(stream.mid(from));
    return out;
}

// Up to count cuts within a stream of size units, drawn from the input's own bytes.
inline std::set<qsizetype> CutsFrom(const std::string& raw, int count, qsizetype size)
{
    std::set<qsizetype> cuts;
    FuzzedDataProvider input(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
    for (int i = 0; i < count && input.remaining_bytes() > 0; ++i)
        cuts.insert(input.ConsumeIntegralInRange<qsizetype>(0, size));
    return cuts;
}

// The oracles of cutting for both framers: fed whole, a new framer gives expected; cut fed in
// the pieces the cuts make gives the same and keeps the same piece back (pending). What cut gave.
template <typename Framer, typename Stream, typename Items, typename Pending>
Items CheckCutLikeWhole(Framer& cut, const Stream& stream, const std::set<qsizetype>& cuts,
                        const Items& expected, Pending pending)
{
    Framer whole;
    const Items wholeItems = whole.feed(stream);
    const Items cutItems = FeedCut(cut, stream, cuts);
    FuzzCheck(wholeItems == expected, "frames lost or changed when fed whole");
    FuzzCheck(cutItems == wholeItems, "cut arrivals give other frames than whole ones");
    FuzzCheck(pending(cut) == pending(whole), "cut arrivals keep another piece");
    return cutItems;
}

// Junk to put between frames: 1 to 6 bytes, none of them F0 to FF, so that junk never starts a
// frame.
inline QByteArray JunkFrom(FuzzedDataProvider& input)
{
    constexpr int MAX_JUNK_BYTES = 6;
    constexpr uint8_t MAX_JUNK_BYTE = 0xEF;
    QByteArray junk;
    const int count = input.ConsumeIntegralInRange(1, MAX_JUNK_BYTES);
    for (int j = 0; j < count; ++j)
        junk.append(char(input.ConsumeIntegralInRange<uint8_t>(0, MAX_JUNK_BYTE)));
    return junk;
}
