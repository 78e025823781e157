#pragma once

#include <QString>

// A single-instance lock name of its own for each call, so that engines and windows of one test
// run, or of runs in parallel, never meet; the locks go to a runtime directory of the run's own,
// which the first call makes and names in XDG_RUNTIME_DIR.
QString UniqueTestLockName(const QString& prefix);
