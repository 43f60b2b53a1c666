#pragma once

#include "shared/frame/ParameterTable.h"

namespace vornel::reverb
{
// The reverb's parameters, in the order hosts list them.
const ParameterTable& parameterTable();
} // namespace vornel::reverb
