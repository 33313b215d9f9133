/*
 * Plays a disk in memory for tests, with failures on demand. Files, directories and other entries
 * lie in containers keyed by the folded path that Key makes, so that different spellings reach the
 * same entry, while spelling_ keeps the names to show in listings. A test lays out the tree with
 * the Add methods, which take no lock and so belong before any threads start; the operations that
 * follow hold mutex_ while they use the tree. Failures a test has set are looked up by key before
 * anything is changed, and the test's hooks run without the lock, so they may call back into the
 * object.
 */
#include "tests/support/FakeFileSystem.h"

#include <algorithm>

namespace cg::testing {

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The path without trailing separators.
Text Trimmed(const Text& path) {
    // For a path of separators alone, or an empty one, nothing is found and npos + 1 wraps to 0,
    // which gives an empty text.
    return path.substr(0, path.find_last_not_of("\\/") + 1);
}

// The last name of the path, as spelled.
Text NameOf(const Text& path) {
    // "Z:\Game\" gives "Game". A path without separators is its own name, again because npos + 1
    // is 0.
    const Text trimmed = Trimmed(path);
    return trimmed.substr(trimmed.find_last_of("\\/") + 1);
}

// "Z:\Game" gives "Z:", and "Z:" gives an empty text, which is what ends the climb in
// AddDirectory.
Text ParentOf(const Text& path) {
    const Text trimmed = Trimmed(path);
    const std::size_t slash = trimmed.find_last_of("\\/");
    return slash == Text::npos ? Text() : trimmed.substr(0, slash);
}

}  // namespace

// Folded as the real file systems fold, Unicode and all.
std::string FakeFileSystem::Key(const Text& path) {
    // Both separators become '/', runs of them become one, and those at the start and the end go:
    // "Z:\Game\\Data/" becomes "Z:/Game/Data" before folding. Failures are looked up by this form,
    // so a test must register them under it.
    std::string key;
    for (char c : path) {
        const char normal = IsSeparator(c) ? '/' : c;
        if (normal == '/' && (key.empty() || key.back() == '/')) {
            continue;
        }
        key += normal;
    }
    if (!key.empty() && key.back() == '/') {
        key.pop_back();
    }
    return FoldCase(key);
}

// Works on keys, where '/' is the only separator. A key without one has the empty key as its
// parent, and so has the empty key itself.
std::string FakeFileSystem::Parent(const std::string& key) {
    const std::size_t slash = key.rfind('/');
    return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

void FakeFileSystem::AddDirectory(const Text& path) {
    // Each level keeps the spelling it was first given.
    for (Text level = path; !Key(level).empty(); level = ParentOf(level)) {
        if (directories_.insert(Key(level)).second) {
            spelling_[Key(level)] = NameOf(level);
        }
    }
}

// Makes the missing parents too, unlike WriteFile and CopyFile, which fail without them. A second
// call for the same path replaces contents and spelling and counts as a new version.
void FakeFileSystem::AddFile(const Text& path, const std::string& contents) {
    const std::string key = Key(path);
    AddDirectory(ParentOf(path));
    Put(key, contents);
    spelling_[key] = NameOf(path);
}

// Every change of a file's contents goes through here, so that the identity StatusOf gives moves
// on with it. Removing a file leaves its count: one written, removed and written again goes from
// "v1" to "v2", never back to an identity already seen.
void FakeFileSystem::Put(const std::string& key, std::string contents) {
    files_[key] = std::move(contents);
    // Counted per path, so that copies side by side give the same identities in any order.
    ++versions_[key];
}

// For entries that are neither plain files nor directories. They get no version, so StatusOf gives
// an empty identity for a link outside unless a file was once put at that path.
void FakeFileSystem::AddEntry(const Text& path, EntryKind kind) {
    const std::string key = Key(path);
    AddDirectory(ParentOf(path));
    otherEntries_[key] = kind;
    spelling_[key] = NameOf(path);
}

bool FakeFileSystem::HasDirectory(const Text& path) const {
    std::lock_guard lock(mutex_);
    return directories_.count(Key(path)) > 0;
}

std::optional<std::string> FakeFileSystem::Contents(const Text& path) const {
    std::lock_guard lock(mutex_);
    return ContentsOf(Key(path));
}

// Takes no lock: the caller holds mutex_. Methods already under the lock use this one, since
// calling Contents there would lock a second time.
std::optional<std::string> FakeFileSystem::ContentsOf(const std::string& key) const {
    const auto found = files_.find(key);
    if (found == files_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The key serves as the host path, so two spellings of one file give the same host path. There is
// a result for every path, whether or not anything exists there.
std::optional<std::string> FakeFileSystem::ToHostPath(const Text& path) {
    return Key(path);
}

bool FakeFileSystem::FileExists(const Text& path) {
    std::lock_guard lock(mutex_);
    // A link that leads outside counts as a file, as its target would when followed; other special
    // entries do not.
    const auto other = otherEntries_.find(Key(path));
    return files_.count(Key(path)) > 0 ||
           (other != otherEntries_.end() && other->second == EntryKind::LinkOutside);
}

std::optional<FileStatus> FakeFileSystem::StatusOf(const Text& path, std::error_code& error) {
    std::lock_guard lock(mutex_);
    const std::string key = Key(path);
    auto contents = ContentsOf(key);
    // A link outside is described by the contents of its target, so its size is that of
    // kOutsideContents. The check comes before the one for missing contents, as the link has none
    // of its own in files_.
    if (const auto other = otherEntries_.find(key);
        other != otherEntries_.end() && other->second == EntryKind::LinkOutside) {
        contents = kOutsideContents;
    }
    if (!contents) {
        error = std::make_error_code(directories_.count(key) > 0
                                         ? std::errc::is_a_directory
                                         : std::errc::no_such_file_or_directory);
        return std::nullopt;
    }
    error.clear();
    const auto version = versions_.find(key);
    // The size and the number of writes at this path make up the status: after two writes the
    // identity is "v2".
    return FileStatus{contents->size(),
                      version == versions_.end() ? "" : "v" + std::to_string(version->second)};
}

bool FakeFileSystem::DirectoryExists(const Text& path) {
    std::lock_guard lock(mutex_);
    return directories_.count(Key(path)) > 0;
}

// A failure set by the test wins over the state of the tree. After that a name taken by a file or
// a directory is refused, and then a missing parent: only one level is made at a time.
std::error_code FakeFileSystem::CreateDirectory(const Text& path) {
    std::lock_guard lock(mutex_);
    const std::string key = Key(path);
    if (const auto failure = createFailures.find(key); failure != createFailures.end()) {
        return failure->second;
    }
    if (directories_.count(key) > 0 || files_.count(key) > 0) {
        return std::make_error_code(std::errc::file_exists);
    }
    if (directories_.count(Parent(key)) == 0) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    directories_.insert(key);
    spelling_[key] = NameOf(path);
    return {};
}

CopyResult FakeFileSystem::CopyFile(const Text& source, const Text& target) {
    // Called before the lock is taken, so a hook that waits does not hold up other copies, and one
    // that inspects or changes the tree does not block itself.
    const std::error_code diskFailure = beforeCopy ? beforeCopy(target) : std::error_code();
    std::lock_guard lock(mutex_);
    // Attempts are recorded before any check, so copies that fail or are cancelled appear in the
    // list too.
    copies.emplace_back(source, target);
    // The order decides which error is told when several apply: cancellation first, then the
    // hook's failure, an unreadable source, a failure set for the target, and last a missing
    // source or target folder.
    if (cancelled) {
        return {std::make_error_code(std::errc::operation_canceled)};
    }
    if (diskFailure) {
        return {diskFailure};
    }
    if (unreadableFiles.count(Key(source)) > 0) {
        return {std::make_error_code(std::errc::permission_denied)};
    }
    auto contents = ContentsOf(Key(source));
    if (const auto other = otherEntries_.find(Key(source));
        other != otherEntries_.end() && other->second == EntryKind::LinkOutside) {
        contents = kOutsideContents;
    }
    const std::string key = Key(target);
    if (const auto failure = copyFailures.find(key); failure != copyFailures.end()) {
        return {failure->second};
    }
    if (!contents || directories_.count(Parent(key)) == 0) {
        return {std::make_error_code(std::errc::no_such_file_or_directory)};
    }
    // Has to be asked before Put, which makes the entry and would turn every copy into a
    // replacement.
    const bool replaced = files_.count(key) > 0;
    Put(key, *contents);
    spelling_[key] = NameOf(target);
    return {{}, replaced};
}

std::vector<DirectoryEntry> FakeFileSystem::ListEntries(const Text& directory,
                                                        std::error_code& error) {
    std::lock_guard lock(mutex_);
    const std::string key = Key(directory);
    std::vector<DirectoryEntry> entries;
    if (directories_.count(key) == 0) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return entries;
    }
    error.clear();
    // The maps are flat, so children are found by comparing parents. Only direct children match:
    // "a/b/c" is not listed under "a".
    for (const auto& [path, contents] : files_) {
        if (Parent(path) == key) {
            entries.push_back({spelling_[path], EntryKind::File, contents.size()});
        }
    }
    for (const std::string& path : directories_) {
        // The empty key is its own parent and would otherwise be listed as an entry of itself.
        if (!path.empty() && path != key && Parent(path) == key) {
            entries.push_back({spelling_[path], EntryKind::Directory});
        }
    }
    for (const auto& [path, kind] : otherEntries_) {
        if (Parent(path) == key) {
            entries.push_back({spelling_[path], kind});
        }
    }
    // Added to the listing of every directory that exists, with no file behind them, so that a
    // test can have names listed that cannot be found afterwards.
    for (const Text& name : extraListedNames) {
        entries.push_back({name, EntryKind::File});
    }
    return entries;
}

std::unique_ptr<std::istream> FakeFileSystem::OpenForReading(const Text& path,
                                                             std::error_code& error) {
    // The hook runs first and unlocked, so a test can change or remove the file just before it is
    // opened. Contents then takes the lock itself.
    if (beforeRead) {
        beforeRead(path);
    }
    const auto contents = Contents(path);
    if (contents && unreadableFiles.count(Key(path)) > 0) {
        error = std::make_error_code(std::errc::permission_denied);
        return nullptr;
    }
    if (!contents) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return nullptr;
    }
    error.clear();
    // The stream has its own copy of the bytes; later writes or removals do not reach a reader
    // already at work.
    return std::make_unique<std::istringstream>(*contents);
}

// Nothing is written anywhere: the result is whatever the test has set, after a hook that can act
// at the moment of the flush.
FlushResult FakeFileSystem::FlushFileSystemOf(const Text&) {
    if (beforeFlush) {
        beforeFlush();
    }
    return {unwrittenCopies, flushFailure};
}

// Only notes the request, calls the hook and succeeds; files in the tree stay as they are.
std::error_code FakeFileSystem::RemoveStaleTemporaries(const Text& directory) {
    staleTemporaryCleanups.push_back(directory);
    if (onStaleTemporaryCleanup) {
        onStaleTemporaryCleanup();
    }
    return {};
}

std::error_code FakeFileSystem::LockInstallationInto(const Text& gameDirectory,
                                                     const std::function<void()>& waiting) {
    // Acts as if another installation held the lock for lockWaits rounds: with 2, waiting is
    // called twice before the lock is noted. Cancellation is looked at before each call, so a
    // callback that sets it ends the wait on the next round. With 0 the lock is granted at once.
    for (int attempt = 0; attempt < lockWaits; ++attempt) {
        if (cancelled) {
            return std::make_error_code(std::errc::operation_canceled);
        }
        waiting();
    }
    locks.push_back(gameDirectory);
    return {};
}

std::error_code FakeFileSystem::LinkFile(const Text& existing, const Text& newName) {
    std::lock_guard lock(mutex_);
    const std::string key = Key(newName);
    // Failures are looked up by the new name, not by the existing file.
    if (const auto failure = writeFailures.find(key); failure != writeFailures.end()) {
        return failure->second;
    }
    if (linksRefused) {
        return std::make_error_code(std::errc::operation_not_supported);
    }
    const auto contents = ContentsOf(Key(existing));
    if (!contents || directories_.count(Parent(key)) == 0) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    // A link never replaces: a name already in use is an error here, unlike in MoveFile and
    // WriteFile, which overwrite a file.
    if (files_.count(key) > 0 || directories_.count(key) > 0) {
        return std::make_error_code(std::errc::file_exists);
    }
    // Contents are values here: a later replace of one name leaves the other as it was.
    Put(key, *contents);
    // A new link changes the file, as its change time tells.
    ++versions_[Key(existing)];
    spelling_[key] = NameOf(newName);
    return {};
}

std::error_code FakeFileSystem::MoveFile(const Text& from, const Text& to) {
    std::lock_guard lock(mutex_);
    const std::string key = Key(to);
    if (const auto failure = writeFailures.find(key); failure != writeFailures.end()) {
        return failure->second;
    }
    const auto found = files_.find(Key(from));
    // The source must be a file; moving a directory gives the same error as a missing one. A file
    // already at the target is replaced.
    if (found == files_.end() || directories_.count(Parent(key)) == 0) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (directories_.count(key) > 0) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    // The contents are taken out and the old entry erased before Put. In the other order a move
    // that only changes the case of a name, where both keys are equal, would erase the file just
    // written. The identity follows the target's own count, not the source's.
    std::string contents = std::move(found->second);
    files_.erase(found);
    Put(key, std::move(contents));
    spelling_[key] = NameOf(to);
    return {};
}

std::error_code FakeFileSystem::RemoveFile(const Text& path) {
    std::lock_guard lock(mutex_);
    const std::string key = Key(path);
    // The failures set for writing hold for removal as well, so one entry can block every change
    // at a path.
    if (const auto failure = writeFailures.find(key); failure != writeFailures.end()) {
        return failure->second;
    }
    if (files_.erase(key) == 0) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    return {};
}

std::error_code FakeFileSystem::RemoveDirectory(const Text& path) {
    std::lock_guard lock(mutex_);
    const std::string key = Key(path);
    if (const auto failure = writeFailures.find(key); failure != writeFailures.end()) {
        return failure->second;
    }
    if (directories_.count(key) == 0) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    // Only an empty directory goes. Files, subdirectories and other entries are each searched for
    // a direct child, which is enough because deeper entries lie in a subdirectory that is found
    // itself.
    const auto under = [&](const std::string& other) { return Parent(other) == key; };
    if (std::any_of(files_.begin(), files_.end(),
                    [&](const auto& file) { return under(file.first); }) ||
        std::any_of(
            directories_.begin(), directories_.end(),
            [&](const std::string& directory) { return directory != key && under(directory); }) ||
        std::any_of(otherEntries_.begin(), otherEntries_.end(),
                    [&](const auto& entry) { return under(entry.first); })) {
        return std::make_error_code(std::errc::directory_not_empty);
    }
    directories_.erase(key);
    return {};
}

std::error_code FakeFileSystem::WriteFile(const Text& path, std::string_view bytes) {
    std::lock_guard lock(mutex_);
    const std::string key = Key(path);
    if (const auto failure = writeFailures.find(key); failure != writeFailures.end()) {
        return failure->second;
    }
    // The parent must exist already, so code that forgets to make the folder fails here as it
    // would on a disk. An existing file is overwritten and takes the spelling of this call.
    if (directories_.count(Parent(key)) == 0) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (directories_.count(key) > 0) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    Put(key, std::string(bytes));
    spelling_[key] = NameOf(path);
    return {};
}

}  // namespace cg::testing
