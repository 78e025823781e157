#pragma once

#include "linkconstants.h"
#include "linktls.h"
#include "nameframe.h"
#include "terminal/comportsetting.h"

#include <QString>
#include <array>

class Pub_Ini;

// The values start-up reads from "Save.ini", in the order it reads them.
struct TerminalConfig
{
    static constexpr int ROW_COUNT = ALARM_UNIT_COUNT; // one row per alarm unit

    QString Softname;
    QString Developer;
    QString Server_IP;
    QString Server_Port;
    std::array<ComPortSetting, ROW_COUNT> rows{};
    // The optional Name keys: the terminal's own (the PC's host name without one) and each
    // unit's place, cleaned as the names frame carries them.
    NameFrame::Names names;
    // The optional [Security] section, its relative paths taken from the file's directory;
    // all empty without it.
    LinkTls::Files security;

    // The 28 reads: System's four keys, then Enabled, Com_Num and Com_Bps of Com1 to Com8.
    // Then the optional Name keys of System and Com1 to Com8, and the optional [Security] keys
    // CAFile, CertFile, KeyFile and CRLFile, read quietly.
    static TerminalConfig read(const Pub_Ini& ini, const QString& path);
    // A configuration text as the port table's 16-bit port number; 0 when it does not fit.
    static qint16 toPortNumber(const QString& text);
    // A configuration text as the port table's rate.
    static double toRate(const QString& text);
    // "Com" + the unit number of the row.
    static QString comSection(int row);
};
