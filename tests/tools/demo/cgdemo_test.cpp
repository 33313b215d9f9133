#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/demo/ByteFields.h"

namespace cg::testing {

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class CgdemoTest : public ::testing::Test {
  protected:
    RunResult Run(const std::vector<std::string>& args) {
        std::string command = "'" CGDEMO_PATH "'";
        for (const std::string& arg : args) {
            command += " '" + arg + "'";
        }
        const fs::path out = temp_.Path() / "stdout";
        const fs::path err = temp_.Path() / "stderr";
        command += " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        RunResult result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = demo::ReadFileBytes(out);
        result.err = demo::ReadFileBytes(err);
        return result;
    }

    std::string Dir(const char* name) const { return (temp_.Path() / name).string(); }

    testing::TempDirectory temp_;
};

TEST_F(CgdemoTest, DemoWritesAPackAndAPrefixAndSaysWhere) {
    const RunResult run = Run({"demo", Dir("demo")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const fs::path pack = temp_.Path() / "demo" / "pack";
    const fs::path prefix = temp_.Path() / "demo" / "prefix";
    EXPECT_NE(run.out.find(pack.string()), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(prefix.string()), std::string::npos) << run.out;
    EXPECT_EQ(std::distance(fs::directory_iterator(pack), fs::directory_iterator()), 40);
    EXPECT_TRUE(fs::is_regular_file(pack / "opponent2.dta"));
    EXPECT_TRUE(fs::is_regular_file(pack / "P8bFull.bmp"));
    EXPECT_NE(demo::ReadFileBytes(prefix / "user.reg")
                  .find("\"Program Path\"=\"C:\\\\Games\\\\Brasmoor\""),
              std::string::npos);
    EXPECT_TRUE(fs::is_directory(prefix / "dosdevices" / "c:" / "Games" / "Brasmoor" / "Wave"));
}

TEST_F(CgdemoTest, PackOptionsReachThePack) {
    const RunResult run = Run({"pack", Dir("pack"), "--group", "1", "--no-opponent", "--r-rated",
                               "2", "--portraits", "1,3", "--extra", "4", "--extra-max", "64K"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const fs::path pack = temp_.Path() / "pack";
    EXPECT_FALSE(fs::exists(pack / "opponent1.dta"));
    EXPECT_TRUE(fs::is_regular_file(pack / "Flirtx2.tlk"));
    EXPECT_TRUE(fs::is_regular_file(pack / "P1bFull.bmp"));
    EXPECT_TRUE(fs::is_regular_file(pack / "P3bFull.bmp"));
    EXPECT_FALSE(fs::exists(pack / "P2bFull.bmp"));
    EXPECT_EQ(std::distance(fs::directory_iterator(pack), fs::directory_iterator()),
              40 - 1 - 2 + 1 + 4);
    EXPECT_NE(run.out.find("group 1"), std::string::npos) << run.out;
}

TEST_F(CgdemoTest, PrefixOptionsReachThePrefix) {
    const RunResult run =
        Run({"prefix", Dir("prefix"), "--program-path", "D:\\Brasmoor\\", "--no-wave"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const fs::path prefix = temp_.Path() / "prefix";
    EXPECT_NE(
        demo::ReadFileBytes(prefix / "user.reg").find("\"Program Path\"=\"D:\\\\Brasmoor\\\\\"\n"),
        std::string::npos);
    EXPECT_TRUE(fs::is_directory(prefix / "drive_c" / "Games" / "Brasmoor"));
    EXPECT_FALSE(fs::exists(prefix / "drive_c" / "Games" / "Brasmoor" / "Wave"));

    const RunResult unregistered = Run({"prefix", Dir("bare"), "--unregistered", "--no-game-dir"});
    ASSERT_EQ(unregistered.exitCode, 0) << unregistered.err;
    EXPECT_EQ(demo::ReadFileBytes(temp_.Path() / "bare" / "user.reg").find("Program Path"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(temp_.Path() / "bare" / "drive_c" / "Games"));
}

TEST_F(CgdemoTest, BadUsageShowsTheUsageAndExitsWithTwo) {
    const std::vector<std::vector<std::string>> cases{
        {},
        {"unpack", Dir("x")},
        {"pack"},
        {"demo", Dir("x"), "--group", "1"},
        {"pack", Dir("x"), "--group"},
        {"pack", Dir("x"), "--group", "4"},
        {"pack", Dir("x"), "--universal", "5"},
        {"pack", Dir("x"), "--universal", "1,"},
        {"pack", Dir("x"), "--extra-max", "12Q"},
        {"prefix", Dir("x"), "--program-path"},
        {"prefix", Dir("x"), "--no-opponent"},
    };
    for (const std::vector<std::string>& args : cases) {
        const RunResult run = Run(args);
        std::string shown;
        for (const std::string& arg : args) {
            shown += " " + arg;
        }
        EXPECT_EQ(run.exitCode, 2) << shown;
        EXPECT_NE(run.err.find("Usage:"), std::string::npos) << shown << ": " << run.err;
        EXPECT_EQ(run.out, "") << shown;
    }
    EXPECT_FALSE(fs::exists(temp_.Path() / "x"));
}

TEST_F(CgdemoTest, OptionsTheWritersRefuseExitWithTwo) {
    const RunResult run = Run({"pack", Dir("x"), "--group", "3", "--r-rated", "4"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("cgdemo:"), std::string::npos) << run.err;
}

TEST_F(CgdemoTest, FailureToWriteExitsWithOne) {
    std::ofstream(temp_.Path() / "file") << "in the way";
    const RunResult run = Run({"pack", (temp_.Path() / "file" / "pack").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cgdemo:"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace cg::testing
