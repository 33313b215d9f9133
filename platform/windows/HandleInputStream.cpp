#include "platform/windows/HandleInputStream.h"

#include "platform/windows/WindowsError.h"

namespace cg {

HandleInputStream::HandleInputStream(FileCalls& calls, HANDLE file)
    : std::istream(nullptr), buffer_(calls, file) {
    rdbuf(&buffer_);
}

HandleInputStream::Buffer::Buffer(FileCalls& calls, HANDLE file) : calls_(calls), file_(file) {
    setg(data_.data(), data_.data(), data_.data());
}

HandleInputStream::Buffer::~Buffer() {
    calls_.Close(file_);
}

HandleInputStream::Buffer::int_type HandleInputStream::Buffer::underflow() {
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    DWORD count = 0;
    if (!calls_.Read(file_, data_.data(), static_cast<DWORD>(data_.size()), count)) {
        // The stream catches this and sets badbit.
        throw std::system_error(LastWindowsError(), "read");
    }
    if (count == 0) {
        return traits_type::eof();
    }
    setg(data_.data(), data_.data(), data_.data() + count);
    return traits_type::to_int_type(*gptr());
}

}  // namespace cg
