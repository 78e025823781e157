#pragma once

#include <QString>

// Where a file named in a configuration file is, for every file key of both programs (the
// terminal's [Security] files, the server's MQTT and TLS files): a relative name is taken from
// the configuration file's own folder, never from the working directory, so that a service and
// an operator's shell read the same file. Blanks around the name are dropped; an empty name stays
// empty (no file); "~" is a name like any other, not the home folder.
QString ConfigFilePath(const QString& configFile, const QString& name);
