#include "platform/CopyErrors.h"

#include <string>

namespace cg {

namespace {

class Category final : public std::error_category {
  public:
    const char* name() const noexcept override { return "copy"; }
    std::string message(int value) const override {
        switch (static_cast<CopyError>(value)) {
            case CopyError::SourceChanged:
                return "it changed while it was being copied";
            case CopyError::LinksOutside:
                return "it links outside the pack";
        }
        return "the copy failed";
    }
};

}  // namespace

const std::error_category& CopyErrorCategory() {
    static const Category category;
    return category;
}

}  // namespace cg
