#pragma once

#include <QString>

// The history's figures: commands through the server engine at a steady rate with and without
// the history (latency to the terminal, rows behind, memory), and the 历史记录 window on a store
// of a million rows (opening, filters, a deep page).
class HistoryBench
{
public:
    // Commands a second for seconds, to a terminal on loopback that reports each at once.
    struct Load
    {
        int rate = 1000;
        int seconds = 10;
    };
    // Both runs and the window; false when a step failed.
    bool run(const Load& load, int millionRows, const QString& directory);

private:
    bool commands(const Load& load, bool history, const QString& directory);
    bool window(int rows, const QString& directory);
};
