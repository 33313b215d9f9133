#include "platform/linux/FdInputStream.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace cg {

FdInputStream::FdInputStream(SystemCalls& calls, int fd)
    : std::istream(nullptr), buffer_(calls, fd) {
    rdbuf(&buffer_);
}

FdInputStream::Buffer::Buffer(SystemCalls& calls, int fd) : calls_(calls), fd_(fd) {
    setg(data_.data(), data_.data(), data_.data());
}

FdInputStream::Buffer::~Buffer() {
    calls_.Close(fd_);
}

FdInputStream::Buffer::int_type FdInputStream::Buffer::underflow() {
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    ssize_t count = 0;
    do {
        count = calls_.Read(fd_, data_.data(), data_.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        // The stream catches this and sets badbit.
        throw std::system_error(errno, std::generic_category(), "read");
    }
    if (count == 0) {
        return traits_type::eof();
    }
    setg(data_.data(), data_.data(), data_.data() + count);
    return traits_type::to_int_type(*gptr());
}

FdInputStream::Buffer::pos_type FdInputStream::Buffer::seekoff(off_type offset,
                                                               std::ios_base::seekdir direction,
                                                               std::ios_base::openmode which) {
    const pos_type failed(off_type(-1));
    if ((which & std::ios_base::in) == 0) {
        return failed;
    }
    const off_type buffered = egptr() - gptr();
    if (direction == std::ios_base::cur && offset == 0) {
        // Telling the position keeps the buffered data.
        const off_t position = calls_.Seek(fd_, 0, SEEK_CUR);
        return position < 0 ? failed : pos_type(off_type(position) - buffered);
    }
    int whence = SEEK_SET;
    if (direction == std::ios_base::cur) {
        whence = SEEK_CUR;
        offset -= buffered;
    } else if (direction == std::ios_base::end) {
        whence = SEEK_END;
    }
    setg(data_.data(), data_.data(), data_.data());
    const off_t position = calls_.Seek(fd_, static_cast<off_t>(offset), whence);
    return position < 0 ? failed : pos_type(off_type(position));
}

FdInputStream::Buffer::pos_type FdInputStream::Buffer::seekpos(pos_type position,
                                                               std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

}  // namespace cg
