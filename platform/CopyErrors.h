#pragma once

#include <system_error>

namespace cg {

// Why a copy failed when the system reported nothing wrong.
enum class CopyError {
    // The source's size or identity differed after the copy from what it was before.
    SourceChanged = 1,
    // What the source's name opened lies outside the source's directory: a link.
    LinksOutside,
};

const std::error_category& CopyErrorCategory();

inline std::error_code make_error_code(CopyError error) {
    return {static_cast<int>(error), CopyErrorCategory()};
}

}  // namespace cg

template <>
struct std::is_error_code_enum<cg::CopyError> : std::true_type {};
