#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows/WindowsApi.h"

namespace cg {

// Every call the Windows file system makes, so tests can fake failures. Each reports a
// failure the Windows way: a false or invalid result with the reason in GetLastError.
// The calls keep no state of their own: any thread may make them.
// What tells one version of a file from another: any write, rename or replacement of a
// file changes its change time.
struct FileStamp {
    std::uint64_t size = 0;
    FILETIME creation{};
    FILETIME lastWrite{};
    FILETIME change{};
    DWORD attributes = 0;
};

class FileCalls {
  public:
    virtual ~FileCalls() = default;

    static FileCalls& Default();

    virtual HANDLE Open(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                        DWORD flags);
    virtual bool Read(HANDLE file, void* buffer, DWORD size, DWORD& read);
    virtual bool Write(HANDLE file, const void* buffer, DWORD size, DWORD& written);
    virtual bool Flush(HANDLE file);
    virtual bool Information(HANDLE file, BY_HANDLE_FILE_INFORMATION& information);
    // Information without the volume's serial number, which under Wine costs a round trip
    // to the mount manager's process for every call.
    virtual bool Stamp(HANDLE file, FileStamp& stamp);
    // The stamp of the file at a path ("\\?\..."), links followed, without opening it:
    // under Wine no request to the wineserver.
    virtual bool PathStamp(const wchar_t* path, FileStamp& stamp);
    // FILE_TYPE_DISK for a file of a disk, FILE_TYPE_CHAR for a device, and so on.
    virtual DWORD FileType(HANDLE file);
    // The path of what the handle opened, links resolved, as "\\?\C:\...".
    virtual bool FinalPath(HANDLE file, std::wstring& path);
    virtual bool Close(HANDLE file);
    // Gives the file that the handle (opened with DELETE access) has open another name, a
    // path as "\\?\C:\...": a file at that name is replaced only when asked to, else
    // the call fails with ERROR_ALREADY_EXISTS.
    virtual bool Rename(HANDLE file, const wchar_t* to, bool replace);
    virtual bool Delete(const wchar_t* path);
    // A second name for the file at existing: a hard link.
    virtual bool Link(const wchar_t* existing, const wchar_t* newName);
    // Renames a file, replacing one at the new name; the name is on the disk on return.
    virtual bool Move(const wchar_t* from, const wchar_t* to);
    virtual bool MakeDirectory(const wchar_t* path);
    virtual bool RemoveDirectory(const wchar_t* path);
    virtual DWORD Attributes(const wchar_t* path);
    // The entries of a directory, "." and ".." included where the directory has them.
    virtual bool ListDirectory(const wchar_t* directory, std::vector<WIN32_FIND_DATAW>& entries);
    // The root of the volume that holds the path, such as "C:\".
    virtual bool VolumePath(const wchar_t* path, std::wstring& volume);
    // The bytes free to the caller on the volume that holds the directory.
    virtual bool FreeSpace(const wchar_t* directory, std::uint64_t& free);
    virtual bool Control(HANDLE device, DWORD code, const void* input, DWORD inputSize,
                         void* output, DWORD outputSize, DWORD& returned);
    // A new handle to the named event, made when none of that name exists; GetLastError
    // gives ERROR_ALREADY_EXISTS when one did.
    virtual HANDLE NamedEvent(const wchar_t* name);
};

}  // namespace cg
