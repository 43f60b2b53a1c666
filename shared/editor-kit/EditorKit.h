#pragma once

// The widget kit in one include: look-and-feel, knobs, toggles, image buttons, meters, bulb,
// spacer, the translucent panel and the preset combo box.
#include "shared/editor-kit/Bulb.h"
#include "shared/editor-kit/ComboBoxImproved.h"
#include "shared/editor-kit/LookingFabulous.h"
#include "shared/editor-kit/MidiLearn.h"
#include "shared/editor-kit/PombleButton.h"
#include "shared/editor-kit/PombleKnob.h"
#include "shared/editor-kit/PombleToggle.h"
#include "shared/editor-kit/PresetBrowser.h"
#include "shared/editor-kit/Spacer.h"
#include "shared/editor-kit/VUMeterCircle.h"
