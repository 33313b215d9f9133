#include "pack/ReadOpponentFile.h"

#include "pack/OpponentRecord.h"

namespace cg {

void ReadOpponentFile(FileReader& files, const Text& listedDirectory, int& groupNumber,
                      std::array<bool, 4>& universal) {
    universal.fill(false);
    if (groupNumber == 0) {
        groupNumber = 1;
    }
    const Text path =
        WithFinalSeparator(listedDirectory) + "opponent" + NumberText(groupNumber) + ".dta";
    std::error_code error;
    const std::unique_ptr<std::istream> stream = files.OpenForReading(path, error);
    if (!stream) {
        return;
    }
    const auto records = ReadOpponentRecords(*stream, universal.size());
    if (stream->bad()) {
        return;
    }
    for (std::size_t k = 0; k < records.size(); ++k) {
        universal[k] = records[k].has_value() && records[k]->universalMark == 1;
    }
}

}  // namespace cg
