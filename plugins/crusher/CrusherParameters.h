#pragma once

#include "shared/frame/ParameterTable.h"

namespace vornel::crusher
{
// The crusher's parameters, in the order hosts list them.
const ParameterTable& parameterTable();
} // namespace vornel::crusher
