#pragma once

#include "shared/frame/ParameterTable.h"

namespace vornel::phaser
{
// The phaser's parameters, in the order hosts list them.
const ParameterTable& parameterTable();
} // namespace vornel::phaser
