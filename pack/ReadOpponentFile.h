#pragma once

#include <array>

#include "platform/FileReader.h"
#include "text/Text.h"

namespace cg {

// Marks the universal characters of the group from its opponent file in the listed
// directory. A group number of 0 becomes 1. A missing, unreadable or damaged file
// marks nothing it does not hold whole.
void ReadOpponentFile(FileReader& files, const Text& listedDirectory, int& groupNumber,
                      std::array<bool, 4>& universal);

}  // namespace cg
