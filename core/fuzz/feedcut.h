#pragma once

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
