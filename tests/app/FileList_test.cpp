/*
 * Tests the file list on a real temporary directory, since links, pipes and directories have to be
 * told apart by the system itself. The fixture fills the directory before each test; the tests
 * then set path and pattern and read the items by index. They cover matching and order, when the
 * directory is read again, and which entries count as files.
 */
#include "app/FileList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/PathMapper.h"
#include "platform/linux/PosixFileSystem.h"
#include "tests/support/HostTempDirectory.h"

namespace cg::testing {
namespace {

std::vector<Text> Items(const FileList& list) {
    std::vector<Text> items;
    for (int i = 0; i < list.ListCount(); ++i) {
        items.push_back(list.List(i));
    }
    return items;
}

class FileListTest : public ::testing::Test {
  protected:
    FileListTest() {
        // Mixed case checks both matching and sorting. The name with a leading dot is missing from
        // every expected list, even that of "*.*", while "readme" matches that pattern without
        // having a dot.
        for (const char* name : {"P8tplace.txt", "p6tPlace.txt", "p5tplace.TXT", "P7TPLACE.txt",
                                 "readme", "p5bFull.bmp", "opponent2.dta", ".p4tPlace.txt"}) {
            WriteFile(tmp_.Path(name), "x");
        }
        std::filesystem::create_directory(tmp_.Path("p9tPlace.txt"));
        ::mkfifo(tmp_.Path("p3tPlace.txt").c_str(), 0644);
    }

    // Each member is built from the one before it, so the order of declaration matters.
    HostTempDirectory tmp_;
    PathMapper mapper_{tmp_.Path("pfx")};
    PosixFileSystem fileSystem_{mapper_};
    FileList list_{fileSystem_};
};

TEST_F(FileListTest, ListsMatchingFilesInOrderWithoutRegardToCase) {
    const struct {
        const char* pattern;
        std::vector<Text> items;
    } cases[] = {
        {"??tPlace.txt", {"p5tplace.TXT", "p6tPlace.txt", "P7TPLACE.txt", "P8tplace.txt"}},
        {"*.*",
         {"opponent2.dta", "p5bFull.bmp", "p5tplace.TXT", "p6tPlace.txt", "P7TPLACE.txt",
          "P8tplace.txt", "readme"}},
        {"??BFULL.BMP", {"p5bFull.bmp"}},
        {"Opponent2.dta", {"opponent2.dta"}},
        {"*.wav", {}},
    };
    list_.SetPath(tmp_.Path());
    for (const auto& one : cases) {
        list_.SetPattern(one.pattern);
        EXPECT_EQ(Items(list_), one.items) << one.pattern;
        // An index past the end or below zero gives an empty text, not a failure; with "*.wav"
        // this covers index 0 of an empty list.
        EXPECT_EQ(list_.List(list_.ListCount()), "") << one.pattern;
        EXPECT_EQ(list_.List(list_.ListCount() + 5), "") << one.pattern;
        EXPECT_EQ(list_.List(-1), "") << one.pattern;
    }
}

TEST_F(FileListTest, PathWithFinalSeparatorAndRefresh) {
    list_.SetPattern("??tPlace.txt");
    list_.SetPath(tmp_.Path() + "/");
    EXPECT_EQ(list_.Path(), tmp_.Path() + "/");
    EXPECT_EQ(list_.ListCount(), 4);

    // A new pattern filters the names read last; only a refresh reads the directory again.
    WriteFile(tmp_.Path("p1tPlace.txt"), "x");
    EXPECT_EQ(list_.ListCount(), 4);
    list_.SetPattern("p?tPlace.txt");
    // Still p5 to p8: the new p1 file fits the pattern but was not there when the names were read.
    EXPECT_EQ(list_.ListCount(), 4);
    list_.Refresh();
    EXPECT_EQ(list_.List(0), "p1tPlace.txt");
    EXPECT_EQ(list_.ListCount(), 5);

    // Setting a path reads it at once, and a directory that does not exist gives an empty list.
    list_.SetPath(tmp_.Path("missing"));
    EXPECT_EQ(list_.ListCount(), 0);
    EXPECT_EQ(list_.List(0), "");
}

TEST_F(FileListTest, LinksAreFilesOnlyWhenTheyLeadToAFileOfTheDirectory) {
    HostTempDirectory outside;
    WriteFile(outside.Path("secret.txt"), "x");
    // This link leads out of the directory and is no file for the list; the next one names a
    // sibling and is listed under its own name.
    std::filesystem::create_symlink(outside.Path("secret.txt"), tmp_.Path("p2tPlace.txt"));
    std::filesystem::create_symlink("p5tplace.TXT", tmp_.Path("p1tPlace.txt"));
    list_.SetPath(tmp_.Path());
    list_.SetPattern("??tPlace.txt");
    EXPECT_EQ(Items(list_), (std::vector<Text>{"p1tPlace.txt", "p5tplace.TXT", "p6tPlace.txt",
                                               "P7TPLACE.txt", "P8tplace.txt"}));
    // The entries that are no files are still there to be told about.
    std::vector<Text> others;
    for (const DirectoryEntry& entry : list_.Entries()) {
        if (entry.kind != EntryKind::File) {
            others.push_back(entry.name);
        }
    }
    // In order: the link leading outside, the pipe and the directory.
    EXPECT_EQ(others, (std::vector<Text>{"p2tPlace.txt", "p3tPlace.txt", "p9tPlace.txt"}));
}

}  // namespace
}  // namespace cg::testing
