// Registry on a prefix's user.reg, checked against what Wine itself writes and reads.

#include "util/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/linux/wine/WineSettingsStore.h"
#include "tests/support/TempDirectory.h"
#include "tests/wine_real/SharedPrefixTest.h"

namespace cg::testing {
namespace {

const std::string kSettingsRoot = "Software\\VB and VBA Program Settings\\";
const std::string kExportRoot = "HKEY_CURRENT_USER\\";

struct Entry {
    Text application;
    Text section;
    Text key;

    std::string KeyPath() const { return kSettingsRoot + application + "\\" + section; }
};

bool IsPrintableAscii(const std::string& text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

class RegistryWineTest : public SharedPrefixTest {
  protected:
    Text Get(const Entry& entry) {
        WineSettingsStore store(Prefix().UserReg().string());
        Registry registry(store);
        registry.SetAppname(entry.application);
        registry.SetSection(entry.section);
        registry.SetKey(entry.key);
        registry.RegGet();
        return registry.Setting();
    }

    void Save(const Entry& entry, const Text& value) {
        WineSettingsStore store(Prefix().UserReg().string());
        Registry registry(store);
        registry.SetAppname(entry.application);
        registry.SetSection(entry.section);
        registry.SetKey(entry.key);
        registry.SetSetting(value);
        registry.RegSave();
    }

    void Delete(const Entry& entry) {
        WineSettingsStore store(Prefix().UserReg().string());
        Registry registry(store);
        registry.SetAppname(entry.application);
        registry.SetSection(entry.section);
        registry.SetKey(entry.key);
        registry.RegDel();
    }
};

TEST_F(RegistryWineTest, ReadsTheGameDirectoryExactlyAsWineStoredIt) {
    const Entry gamePath{"Brasmoor", "Settings", "Program Path"};
    const struct {
        const char* what;
        Text value;
    } cases[] = {
        {"plain", "C:\\Games\\Brasmoor"},
        // Beyond ASCII, one outside the BMP, and a hex digit right after an escape.
        {"non-ASCII", "C:\\Spiele\\Grüße\\Äbc ☃ 𝄞"},
        {"quotes and backslashes", "C:\\Program \"Files\"\\\\Brasmoor\\"},
        {"blanks at the ends and a tab", "  D:\\Brasmoor\tGames  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prefix().RegAdd(gamePath.KeyPath(), gamePath.key, c.value);
        Prefix().WaitForServer();
        EXPECT_EQ(Get(gamePath), c.value);
        // Wine matches names without regard to case, and so does the store.
        EXPECT_EQ(Get({"BRASMOOR", "settings", "program PATH"}), c.value);
    }
}

TEST_F(RegistryWineTest, WineSeesWhatWasSavedAndDeletedAndKeepsEverythingElse) {
    const Entry gamePath{"Brasmoor", "Settings", "Program Path"};
    const Entry stale{"Brasmoor", "Settings", "Delete Me"};
    const Entry onlyValue{"Brasmoor", "Other", "Only"};
    Prefix().RegAdd(gamePath.KeyPath(), gamePath.key, "C:\\Games\\Brasmoor");
    Prefix().RegAdd(stale.KeyPath(), stale.key, "old");
    Prefix().RegAdd(onlyValue.KeyPath(), onlyValue.key, "value");
    const ExportedRegistry before = Prefix().ExportCurrentUser();
    Prefix().WaitForServer();

    const struct {
        Entry entry;
        Text value;
        std::string nameInWine;  // an existing value keeps its spelling
    } saves[] = {
        {{"Brasmoor", "Settings", "PROGRAM PATH"}, "D:\\Brasmoor\\", "Program Path"},
        {{"Brasmoor", "Settings", "Language"}, "Deutsch – Grüße ☃ 𝄞", "Language"},
        {{"Brasmoor", "Settings", "Empty"}, "", "Empty"},
        {{"Bräsmoor ☃", "Sec [1]", "Na\"me\\x"}, "a\"b\\\\c\\", "Na\"me\\x"},
        // Controls, one of them before an octal digit, which must not join its escape.
        {{"Brasmoor Tools", "Lines", "Text"},
         "line 1\r\nline 2\tend\x01"
         "7 \x1b[0m\x7f\x0b",
         "Text"},
    };
    const Entry deletes[] = {
        {"Brasmoor", "Settings", "delete me"},
        {"Brasmoor", "Other", "Only"},
        {"Brasmoor", "Settings", "Never Written"},
    };
    for (const auto& save : saves) {
        Save(save.entry, save.value);
    }
    for (const Entry& entry : deletes) {
        Delete(entry);
    }

    ExportedRegistry::Keys expected = before.Contents();
    for (const auto& save : saves) {
        const std::string path = kExportRoot + save.entry.KeyPath();
        for (std::size_t at = path.find('\\'); at != std::string::npos;
             at = path.find('\\', at + 1)) {
            expected.try_emplace(path.substr(0, at));
        }
        expected[path][save.nameInWine] = ExportedRegistry::StringData(save.value);
    }
    expected[kExportRoot + stale.KeyPath()].erase(stale.key);
    // The key stays, now without values.
    expected[kExportRoot + onlyValue.KeyPath()].clear();

    for (const auto& save : saves) {
        SCOPED_TRACE(save.entry.KeyPath() + " " + save.entry.key);
        const CommandResult query = Prefix().RegQuery(save.entry.KeyPath(), save.entry.key);
        ASSERT_EQ(query.status, 0) << query.err;
        // It writes in the console's code page, so only ASCII compares exactly; the name
        // comes out as asked for.
        if (IsPrintableAscii(save.value) && IsPrintableAscii(save.entry.key)) {
            EXPECT_NE(
                query.out.find("    " + save.entry.key + "    REG_SZ    " + save.value + "\r\n"),
                std::string::npos)
                << query.out;
        }
    }
    for (const Entry& entry : deletes) {
        SCOPED_TRACE(entry.KeyPath() + " " + entry.key);
        const CommandResult query = Prefix().RegQuery(entry.KeyPath(), entry.key);
        EXPECT_EQ(query.status, 1) << query.out;
    }
    const ExportedRegistry after = Prefix().ExportCurrentUser();
    EXPECT_EQ(ExportedRegistry::Differences(expected, after.Contents()), "");

    // Once Wine has saved the registry in its own way, everything reads back the same.
    Prefix().RegAdd("Software\\Wine\\Brasmoor Test", "Saved", "yes");
    Prefix().WaitForServer();
    ASSERT_NE(demo::ReadFileBytes(Prefix().UserReg()).find("[Software\\\\Wine\\\\Brasmoor Test]"),
              std::string::npos);
    for (const auto& save : saves) {
        EXPECT_EQ(Get(save.entry), save.value) << save.entry.KeyPath() << " " << save.entry.key;
    }
    for (const Entry& entry : deletes) {
        EXPECT_EQ(Get(entry), "") << entry.KeyPath() << " " << entry.key;
    }
}

}  // namespace
}  // namespace cg::testing
