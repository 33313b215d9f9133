#pragma once

#include "platform/FileReader.h"
#include "platform/FileWriter.h"
#include "platform/HostPathMap.h"

namespace cg {

// Every touch of the disk goes through this seam, so tests can fake failures. A part
// that needs only one role takes only that one.
class FileSystem : public HostPathMap, public FileReader, public FileWriter {};

}  // namespace cg
