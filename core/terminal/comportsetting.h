#pragma once

#include <QString>
#include <QtGlobal>

// One row of the port table, as start-up reads it from the configuration file.
struct ComPortSetting
{
    QString Enabled;    // "1": the alarm unit is in use, "0": it is not
    qint16 Com_Num = 0; // serial port number
    double Com_Bps = 0; // baud rate
};
