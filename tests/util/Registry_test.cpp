#include "util/Registry.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/linux/wine/WineSettingsStore.h"
#include "tests/support/FakeSettingsStore.h"
#include "tests/support/TempDirectory.h"

namespace cg::testing {
namespace {

class RegistryTest : public ::testing::Test {
  protected:
    void Name(const Text& application, const Text& section, const Text& key) {
        registry.SetAppname(application);
        registry.SetSection(section);
        registry.SetKey(key);
    }

    FakeSettingsStore store;
    Registry registry{store};
};

TEST_F(RegistryTest, NewObjectIsEmptyAndTouchesNothing) {
    EXPECT_EQ(registry.Appname(), "");
    EXPECT_EQ(registry.Section(), "");
    EXPECT_EQ(registry.Key(), "");
    EXPECT_EQ(registry.Setting(), "");
    Name("Brasmoor", "Settings", "Program Path");
    registry.SetSetting("x");
    EXPECT_TRUE(store.calls.empty());
}

TEST_F(RegistryTest, KeepsTextsExactlyAndPassesThemSo) {
    const Text odd = std::string(" Bras\0moor\\ ", 12);
    Name(odd, "settings ", "PROGRAM PATH");
    registry.SetSetting("  v  ");
    EXPECT_EQ(registry.Appname(), odd);
    EXPECT_EQ(registry.Section(), "settings ");
    EXPECT_EQ(registry.Key(), "PROGRAM PATH");
    registry.RegSave();
    EXPECT_EQ(store.calls, std::vector<std::string>{"write|" + odd + "|settings |PROGRAM PATH"});
    EXPECT_EQ((store.values[{odd, "settings ", "PROGRAM PATH"}]), "  v  ");
    EXPECT_EQ(registry.Setting(), "  v  ");
}

TEST_F(RegistryTest, RegGetOfNothingStoredEmptiesSetting) {
    store.values[{"Brasmoor", "Settings", "Program Path"}] = "C:\\Games\\Brasmoor";
    Name("Brasmoor", "Settings", "Program Path ");
    registry.SetSetting("before");
    registry.RegGet();
    EXPECT_EQ(registry.Setting(), "");
}

TEST_F(RegistryTest, SaveGetAndDeleteAddressTheNamesOfTheMoment) {
    Name("Brasmoor", "Settings", "Program Path");
    registry.SetSetting("C:\\Games\\Brasmoor");
    registry.RegSave();
    registry.SetSetting("");
    registry.RegGet();
    EXPECT_EQ(registry.Setting(), "C:\\Games\\Brasmoor");

    registry.SetKey("Other");
    registry.RegGet();
    EXPECT_EQ(registry.Setting(), "");
    registry.SetKey("Program Path");

    registry.SetSetting("kept");
    registry.RegDel();
    EXPECT_EQ(registry.Setting(), "kept");
    registry.RegGet();
    EXPECT_EQ(registry.Setting(), "");
    EXPECT_EQ(store.calls,
              (std::vector<std::string>{
                  "write|Brasmoor|Settings|Program Path", "read|Brasmoor|Settings|Program Path",
                  "read|Brasmoor|Settings|Other", "delete|Brasmoor|Settings|Program Path",
                  "read|Brasmoor|Settings|Program Path"}));
}

TEST_F(RegistryTest, EmptyValueSavedReadsAsEmpty) {
    Name("Brasmoor", "Settings", "Program Path");
    registry.RegSave();
    registry.SetSetting("x");
    registry.RegGet();
    EXPECT_EQ(registry.Setting(), "");
}

TEST_F(RegistryTest, StoreFailuresPassThroughAndLeaveSetting) {
    Name("Brasmoor", "Settings", "Program Path");
    store.values[{"Brasmoor", "Settings", "Program Path"}] = "stored";
    registry.SetSetting("mine");
    store.failure = "store fails";
    EXPECT_THROW(registry.RegGet(), SettingsStoreError);
    EXPECT_EQ(registry.Setting(), "mine");
    EXPECT_THROW(registry.RegSave(), SettingsStoreError);
    EXPECT_THROW(registry.RegDel(), SettingsStoreError);
    EXPECT_EQ(registry.Setting(), "mine");
}

TEST(RegistryOverUserRegTest, ReadsWhatTheGameStoredAndWritesItBack) {
    testing::TempDirectory dir;
    const std::string path = dir.File("user.reg");
    demo::WriteFileBytes(path,
                         "WINE REGISTRY Version 2\n#arch=win32\n\n"
                         "[Software\\\\VB and VBA Program Settings\\\\Brasmoor\\\\Settings] "
                         "1700000000\n\"Program Path\"=\"C:\\\\Games\\\\Brasmoor\"\n");
    WineSettingsStore store(path);
    Registry registry(store);
    registry.SetAppname("Brasmoor");
    registry.SetSection("Settings");
    registry.SetKey("Program Path");
    registry.RegGet();
    EXPECT_EQ(registry.Setting(), "C:\\Games\\Brasmoor");

    registry.SetSetting("D:\\");
    registry.RegSave();
    Registry fresh(store);
    fresh.SetKey("Program Path");
    fresh.SetSection("Settings");
    fresh.SetAppname("Brasmoor");
    fresh.RegGet();
    EXPECT_EQ(fresh.Setting(), "D:\\");

    fresh.RegDel();
    registry.RegGet();
    EXPECT_EQ(registry.Setting(), "");
    EXPECT_EQ(fresh.Setting(), "D:\\");
}

}  // namespace
}  // namespace cg::testing
