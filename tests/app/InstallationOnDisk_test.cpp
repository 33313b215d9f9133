#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <variant>

#include "pack/PackNaming.h"
#include "platform/linux/PathMapper.h"
#include "platform/linux/PosixFileSystem.h"
#include "record/InstallationRecord.h"
#include "tests/support/FormHarness.h"
#include "tests/support/TempDirectory.h"
#include "tools/demo/Pack.h"
#include "tools/demo/Prefix.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;

// The files under a directory that differ from what was expected there, named only, so
// a failure does not print whole pictures; files the game had before are left out, and so
// is the installer's own folder of records.
std::vector<std::string> Differences(const fs::path& root,
                                     const std::map<std::string, std::string>& expected) {
    std::vector<std::string> differences;
    std::set<std::string> seen;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        if (!entry.is_regular_file() || relative == "Brasmoor.exe" ||
            relative.starts_with(std::string(kRecordFolder) + "/")) {
            continue;
        }
        seen.insert(relative);
        const auto found = expected.find(relative);
        if (found == expected.end()) {
            differences.push_back("unexpected " + relative);
        } else if (demo::ReadFileBytes(entry.path()) != found->second) {
            differences.push_back("different " + relative);
        }
    }
    for (const auto& [relative, contents] : expected) {
        if (seen.count(relative) == 0) {
            differences.push_back("missing " + relative);
        }
    }
    return differences;
}

// The real file system over a demo pack and a demo prefix, driven headless.
class InstallationOnDisk : public ::testing::Test {
  protected:
    InstallationOnDisk() {
        const fs::path root = temp_.Path();
        pack_ = demo::WritePack(root / "pack");
        game_ = demo::WritePrefix(root / "prefix").gameDirectory;
        paths_ = std::make_unique<PathMapper>((root / "prefix").string());
        files_ = std::make_unique<PosixFileSystem>(*paths_);
        process_.programDirectory = (root / "pack").string();
        settings_.Write("Brasmoor", "Settings", "Program Path", "C:\\Games\\Brasmoor");
    }

    int Install() {
        PathMapper paths((temp_.Path() / "prefix").string());
        PosixFileSystem files(paths);
        InstallerModule module;
        frm_characterGroup form(desktop_, files, settings_, process_, {Command::InstallUnattended},
                                module, {});
        try {
            form.Start();
        } catch (const ProgramEnded& ended) {
            return ended.status;
        }
        return -1;
    }

    // Where each pack file belongs, relative to the game directory, in the game's
    // own spelling of the directories.
    std::map<std::string, std::string> Expected(const std::string& data, const std::string& wave,
                                                const std::string& p5) {
        std::map<std::string, std::string> tree;
        const fs::path pack = temp_.Path() / "pack";
        for (const demo::PackFile& file : pack_.files) {
            const Text& name = file.name;
            const std::string contents = demo::ReadFileBytes(pack / name);
            const Text lower = LowerAscii(name);
            const int player = PlayerNumberOf(name);
            const std::string playerDir = player == 5 ? p5 : "p" + NumberText(player);
            if (lower.starts_with("opponent") || lower.starts_with("addinfo")) {
                tree[data + "/" + name] = contents;
            } else if (lower.ends_with("tplace.txt")) {
                tree[playerDir + "/Pos/p" + NumberText(player) + "TPlace.txt"] = contents;
            } else if (lower.ends_with(".tlk")) {
                tree["p" + NumberText(name[name.find('.') - 1] - '0') + "/Text/" + name] = contents;
            } else if (lower.starts_with("p") && lower.ends_with(".bmp")) {
                tree[playerDir + "/Pics/" + name] = contents;
            } else if (lower.starts_with("p") && lower.ends_with(".wav")) {
                tree[playerDir + "/Voice/" + name] = contents;
            } else if (lower.ends_with(".wav")) {
                tree[wave + "/" + name] = contents;
            }
        }
        if (p5 != "p5") {
            std::map<std::string, std::string> renamed;
            for (auto& [path, contents] : tree) {
                renamed[path.starts_with("p5/") ? p5 + path.substr(2) : path] = contents;
            }
            tree = renamed;
        }
        return tree;
    }

    TempDirectory temp_;
    demo::PackContents pack_;
    fs::path game_;
    std::unique_ptr<PathMapper> paths_;
    std::unique_ptr<PosixFileSystem> files_;
    TestDesktop desktop_;
    FakeSettingsStore settings_;
    FakeProcess process_;
};

TEST_F(InstallationOnDisk, InstallsTheDemoPackByteForByte) {
    EXPECT_EQ(Install(), 0) << (desktop_.messages.empty() ? "" : desktop_.messages[0].text);
    EXPECT_EQ(Differences(game_, Expected("Data", "Wave", "p5")), std::vector<std::string>{});
    for (const char* player : {"p5", "p6", "p7", "p8"}) {
        for (const char* sub : {"Pos", "Text", "Pics", "Voice"}) {
            EXPECT_TRUE(fs::is_directory(game_ / player / sub)) << player << "/" << sub;
        }
    }
}

TEST_F(InstallationOnDisk, UsesTheGamesOwnSpellingAndNeverDoublesADirectory) {
    fs::rename(game_ / "Data", game_ / "DATA");
    fs::rename(game_ / "Wave", game_ / "WAVE");
    fs::create_directory(game_ / "P5");
    EXPECT_EQ(Install(), 0) << (desktop_.messages.empty() ? "" : desktop_.messages[0].text);
    EXPECT_EQ(Differences(game_, Expected("DATA", "WAVE", "P5")), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(game_ / "Data"));
    EXPECT_FALSE(fs::exists(game_ / "Wave"));
    EXPECT_FALSE(fs::exists(game_ / "p5"));
}

TEST_F(InstallationOnDisk, ASecondRunReplacesEveryFile) {
    ASSERT_EQ(Install(), 0);
    const fs::path pack = temp_.Path() / "pack";
    for (const demo::PackFile& file : pack_.files) {
        std::ofstream(pack / file.name, std::ios::binary | std::ios::app) << "changed";
    }
    EXPECT_EQ(Install(), 0) << (desktop_.messages.empty() ? "" : desktop_.messages[0].text);
    EXPECT_EQ(Differences(game_, Expected("Data", "Wave", "p5")), std::vector<std::string>{});
}

// The first run's files are the installer's own: the second keeps none of them and takes
// the first one's place for each.
TEST_F(InstallationOnDisk, ASecondRunOverTheFirstKeepsNothingAndTakesOverItsRecord) {
    ASSERT_EQ(Install(), 0);
    const std::map<std::string, std::string> first = Expected("Data", "Wave", "p5");
    const fs::path pack = temp_.Path() / "pack";
    for (const demo::PackFile& file : pack_.files) {
        std::ofstream(pack / file.name, std::ios::binary | std::ios::app) << "changed";
    }
    EXPECT_EQ(Install(), 0) << (desktop_.messages.empty() ? "" : desktop_.messages[0].text);
    const std::string second = "20261221T000000Z-002";
    EXPECT_FALSE(fs::exists(game_ / kRecordFolder / "kept" / second));
    for (const std::string& id : {std::string("20261221T000000Z-001"), second}) {
        const auto read =
            ReadRecord(demo::ReadFileBytes(game_ / kRecordFolder / "records" / (id + ".txt")));
        ASSERT_TRUE(std::holds_alternative<InstallationRecord>(read)) << id;
        const InstallationRecord& record = std::get<InstallationRecord>(read);
        EXPECT_EQ(record.state, RecordState::Complete) << id;
        EXPECT_EQ(std::count_if(record.lines.begin(), record.lines.end(),
                                [&](const RecordLine& line) {
                                    return line.kind == RecordLine::Kind::Created;
                                }),
                  static_cast<long>(id == second ? first.size() : 0))
            << id;
    }
}

// A reinstall trusts a target the disk tells unchanged since its record; a file written
// over in place, with its size and modification time as they were, is not.
TEST_F(InstallationOnDisk, AFileWrittenOverSinceWithItsOldSizeAndTimeIsReplacedAndKept) {
    ASSERT_EQ(Install(), 0);
    const fs::path target = game_ / "Data" / "opponent2.dta";
    const std::string installed = demo::ReadFileBytes(target);
    const fs::file_time_type written = fs::last_write_time(target);
    {
        std::fstream over(target, std::ios::binary | std::ios::in | std::ios::out);
        over << std::string(installed.size(), 'x');
    }
    fs::last_write_time(target, written);
    ASSERT_EQ(fs::file_size(target), installed.size());

    EXPECT_EQ(Install(), 0) << (desktop_.messages.empty() ? "" : desktop_.messages[0].text);
    EXPECT_EQ(Differences(game_, Expected("Data", "Wave", "p5")), std::vector<std::string>{});
    EXPECT_EQ(demo::ReadFileBytes(game_ / kRecordFolder / "kept" / "20261221T000000Z-002" /
                                  "Data" / "opponent2.dta"),
              std::string(installed.size(), 'x'));
}

TEST_F(InstallationOnDisk, WithoutAWaveDirectoryTheWavesAreReportedAndNothingIsCreated) {
    fs::remove_all(game_ / "Wave");
    EXPECT_EQ(Install(), 1);
    EXPECT_FALSE(fs::exists(game_ / "Wave"));
    ASSERT_EQ(desktop_.messages.size(), 1u);
    EXPECT_NE(desktop_.messages[0].text.find("Applause.wav"), std::string::npos);
}

TEST_F(InstallationOnDisk, OfNamesThatDifferOnlyInCaseTheFirstIsInstalledAndTheOthersReported) {
    const fs::path pack = temp_.Path() / "pack";
    for (const char* name : {"Greet5.tlk", "GREET5.TLK", "greet5.tlk"}) {
        std::ofstream(pack / name, std::ios::binary) << name;
    }
    EXPECT_EQ(Install(), 1);
    std::vector<std::string> talk;
    for (const auto& entry : fs::directory_iterator(game_ / "p5" / "Text")) {
        talk.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(std::count(talk.begin(), talk.end(), "GREET5.TLK"), 1);
    EXPECT_EQ(
        std::count_if(talk.begin(), talk.end(),
                      [](const std::string& name) { return EqualsNoCase(name, "greet5.tlk"); }),
        1);
    EXPECT_EQ(demo::ReadFileBytes(game_ / "p5" / "Text" / "GREET5.TLK"), "GREET5.TLK");
    ASSERT_EQ(desktop_.messages.size(), 1u);
    for (const char* other : {"Greet5.tlk", "greet5.tlk"}) {
        EXPECT_NE(desktop_.messages[0].text.find(
                      Text(other) + ": another pack file has the same name in other case"),
                  std::string::npos)
            << desktop_.messages[0].text;
    }
}

TEST_F(InstallationOnDisk, ALinkOutOfThePackIsNotFollowedAndOneWithinIsThatFile) {
    const fs::path pack = temp_.Path() / "pack";
    std::ofstream(temp_.Path() / "secret.txt", std::ios::binary) << "secret";
    fs::create_symlink(temp_.Path() / "secret.txt", pack / "Secret.wav");
    fs::create_symlink("Applause.wav", pack / "Encore.wav");
    EXPECT_EQ(Install(), 1);
    EXPECT_FALSE(fs::exists(game_ / "Wave" / "Secret.wav"));
    EXPECT_EQ(demo::ReadFileBytes(game_ / "Wave" / "Encore.wav"),
              demo::ReadFileBytes(pack / "Applause.wav"));
    ASSERT_EQ(desktop_.messages.size(), 1u);
    EXPECT_NE(desktop_.messages[0].text.find("\nSecret.wav: it links outside the pack"),
              std::string::npos)
        << desktop_.messages[0].text;
}

TEST_F(InstallationOnDisk, AGameDirectoryThatWasMovedGetsNoNewTree) {
    fs::rename(game_, game_.parent_path() / "Moved");
    EXPECT_EQ(Install(), 3);
    EXPECT_FALSE(fs::exists(game_));
}

}  // namespace
}  // namespace cg::testing
