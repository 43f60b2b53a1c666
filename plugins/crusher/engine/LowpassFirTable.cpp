#include "plugins/crusher/engine/LowpassFirTable.h"

#include <cmath>

namespace vornel::crusher
{
namespace
{
// Filled in place when the program or plug-in loads: 258 kB is too much for the stack of
// whatever thread loads the plug-in.
LowpassFirTable table;

struct TableFiller
{
    TableFiller()
    {
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < kFirRows; ++i)
        {
            const double cutoff = (double) i / (double) (kFirRows - 1);
            for (int n = 0; n < kFirTaps; ++n)
            {
                const double x = cutoff * (double) (n - kFirCentreTap);
                const double sinc = x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x);
                const double window = 0.54 - 0.46 * std::cos(2.0 * pi * (double) n / (double) (kFirTaps - 1));
                table[(size_t) i][(size_t) n] = (float) (cutoff * sinc * window);
            }
        }
    }
} const filler;
} // namespace

const LowpassFirTable& kLowpassFirTable = table;
} // namespace vornel::crusher
