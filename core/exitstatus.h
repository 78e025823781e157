#pragma once

// The exit statuses both programs end with, as a supervisor reads them: a usage error and a bad
// configuration stay the same on a restart, everything else may pass.
namespace ExitStatus {
constexpr int NORMAL = 0;
constexpr int TRANSIENT = 1; // the port is busy, a broker or a device is not there yet
constexpr int USAGE = 2;     // an unknown option, a stray argument or a bad value
constexpr int CONFIG = 78;   // EX_CONFIG: a configuration file or a file it names is unusable
} // namespace ExitStatus
