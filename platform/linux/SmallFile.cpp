#include "platform/linux/SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

namespace cg {

std::optional<std::string> ReadSmallFile(SystemCalls& calls, const std::string& path,
                                         std::size_t most) {
    const int fd = calls.Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> text;
    struct stat status {};
    if (calls.Fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uintmax_t>(status.st_size) <= most) {
        text.emplace(most + 1, '\0');
        std::size_t size = 0;
        for (;;) {
            const ssize_t count = calls.Read(fd, text->data() + size, text->size() - size);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                if (count < 0 || size > most) {
                    text.reset();
                }
                break;
            }
            size += static_cast<std::size_t>(count);
            if (size == text->size()) {
                text.reset();
                break;
            }
        }
        if (text) {
            text->resize(size);
        }
    }
    calls.Close(fd);
    return text;
}

}  // namespace cg
