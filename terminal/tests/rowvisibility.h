#pragma once

#include "serialrowsview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

// Whether every control of a row of the rows view is shown, or every one hidden: a row is
// shown or hidden as a whole.
inline bool RowShown(const SerialRowsView& m, int row)
{
    return !m.Comb_Com_Num(row)->isHidden() && !m.Comb_Com_Bps(row)->isHidden() &&
           !m.Opt_Com_Sel(row)->isHidden() && !m.Lab_Com_Sta(row)->isHidden();
}

inline bool RowHidden(const SerialRowsView& m, int row)
{
    return m.Comb_Com_Num(row)->isHidden() && m.Comb_Com_Bps(row)->isHidden() &&
           m.Opt_Com_Sel(row)->isHidden() && m.Lab_Com_Sta(row)->isHidden();
}
