/*
 * Carries the echo length over between milliseconds and a tempo division when Sync flips. The new
 * switch state picks the direction, and the result names the one parameter to write.
 */
#include "plugins/delay/DelaySyncConversion.h"

#include "plugins/delay/engine/SyncDivisions.h"

namespace vornel::delay
{
int syncTimeForTime (double timeValue, float hostTempo) noexcept
{
    return nearestSyncDivision (static_cast<float> (timeValue), hostTempo);
}

double timeForSyncTime (double syncTimeValue, float hostTempo) noexcept
{
    return static_cast<double> (syncDivisionMilliseconds (static_cast<float> (syncTimeValue), hostTempo));
}

SyncSwitchWrite convertOnSyncSwitch (bool syncActive, double timeValue, double syncTimeValue,
                                     float hostTempo) noexcept
{
    SyncSwitchWrite write;
    write.writesSyncTime = syncActive;
    if (syncActive)
        write.syncTimeIndex = syncTimeForTime (timeValue, hostTempo);
    else
        write.timeMs = timeForSyncTime (syncTimeValue, hostTempo);
    // Only the chosen field is filled; the other keeps its default 0.
    return write;
}
} // namespace vornel::delay
