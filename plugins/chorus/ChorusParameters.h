#pragma once

#include "shared/frame/ParameterTable.h"

namespace vornel::chorus
{
// The chorus's parameters, in the order hosts list them.
const ParameterTable& parameterTable();
} // namespace vornel::chorus
