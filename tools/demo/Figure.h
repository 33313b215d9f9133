#pragma once

#include "tools/demo/Bitmap.h"

namespace cg::demo {

enum class Mood { Calm, Happy, Sad };

// A head-and-shoulders figure in colours of the player's own (hair, skin, clothes and
// background differ from player to player), so portraits of a group tell apart at a glance.
Bitmap DrawFigure(int playerNumber, int width, int height, Mood mood);

}  // namespace cg::demo
