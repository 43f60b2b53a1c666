#pragma once

// What the delay editor writes when the "Sync" switch flips: the parameter that the new state
// uses takes over the length of the one it leaves, at the host's current tempo, so the echo
// keeps about its timing. Plain functions of the values read from the parameter state.
namespace vornel::delay
{
struct SyncSwitchWrite
{
    // true: write syncTimeIndex (an integer) into "SyncTIME"; false: write timeMs into "Time".
    bool writesSyncTime = false;
    int syncTimeIndex = 0;
    double timeMs = 0.0;

    const char* parameterId() const noexcept { return writesSyncTime ? "SyncTIME" : "Time"; }
};

// Sync switched on: the division nearest to the "Time" value (milliseconds, as stored in the
// state), counted in whole factor units, the shorter one on a tie.
int syncTimeForTime (double timeValue, float hostTempo) noexcept;

// Sync switched off: the length in milliseconds of the division that the "SyncTIME" value
// selects. The "Time" parameter's range then limits and snaps it.
double timeForSyncTime (double syncTimeValue, float hostTempo) noexcept;

// syncActive is the switch's new state; timeValue and syncTimeValue are the two parameters'
// stored values (0 for a parameter the state lacks).
SyncSwitchWrite convertOnSyncSwitch (bool syncActive, double timeValue, double syncTimeValue,
                                     float hostTempo) noexcept;
} // namespace vornel::delay
