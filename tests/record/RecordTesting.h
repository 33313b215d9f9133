/*
 * Gives GoogleTest readable text for records, lines and problems, through overloads it finds by
 * argument-dependent lookup, and builds contents and times for tests.
 */
#pragma once

#include <chrono>
#include <ostream>
#include <string_view>

#include "record/InstallationRecord.h"
#include "record/RecordPlans.h"

namespace cg {

// Failures show a record as its text.
inline void PrintTo(const InstallationRecord& record, std::ostream* out) {
    *out << '\n' << WriteRecord(record);
}

inline void PrintTo(const RecordLine& line, std::ostream* out) {
    *out << WriteRecordLine(line);
}

inline void PrintTo(const Problem& problem, std::ostream* out) {
    *out << problem.path << ": " << problem.what;
}

namespace testing {

// Size and hash both come from the same bytes, so equal bytes give equal contents.
inline Content ContentOf(std::string_view bytes) {
    return Content{bytes.size(), HashOf(bytes)};
}

inline std::chrono::sys_seconds At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    using namespace std::chrono;
    // Time parts are added to midnight UTC, so hour 24 gives the next day's midnight.
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

}  // namespace testing
}  // namespace cg
