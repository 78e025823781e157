#pragma once

// What a program's tray icon shows, as its engine decides: red while the main activity (the
// server's listening, the terminal's link) is off, green while it is on.
enum class TrayState
{
    Idle = 1,    // red picture
    Running = 2, // green picture
};
