#include "platform/windows/WindowsSettingsStore.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/windows/WideText.h"
#include "platform/windows/WindowsApi.h"

namespace cg::testing {
namespace {

// An application of its own, so runs in parallel and the installer's tests never meet.
class WindowsSettingsStoreTest : public ::testing::Test {
  protected:
    ~WindowsSettingsStoreTest() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, Widen(KeyPath()).c_str());
    }
    Text KeyPath() const { return "Software\\VB and VBA Program Settings\\" + app_; }

    const Text app_ = "cginstall test " + std::to_string(GetCurrentProcessId());
    WindowsSettingsStore store_;
};

TEST_F(WindowsSettingsStoreTest, NothingStoredReadsAsEmpty) {
    EXPECT_EQ(store_.Read(app_, "Settings", "Program Path"), "");
    store_.Write(app_, "Settings", "Other", "x");
    EXPECT_EQ(store_.Read(app_, "Settings", "Program Path"), "");
    // A value that is no string counts as nothing stored.
    const DWORD number = 7;
    RegSetKeyValueW(HKEY_CURRENT_USER, Widen(KeyPath() + "\\Settings").c_str(), L"Number",
                    REG_DWORD, &number, sizeof(number));
    EXPECT_EQ(store_.Read(app_, "Settings", "Number"), "");
}

TEST_F(WindowsSettingsStoreTest, ValuesRoundTripAsTheyAre) {
    for (const Text& value : {Text("C:\\Games\\Brasmoor"), Text(" D:\\ "), Text(""),
                              Text("C:\\\xCE\xA0\xCE\xB1\xCE\xB9\xCF\x87\xCE\xBD\xCE\xAF\xCE\xB4"
                                   "\xCE\xB9\xCE\xB1\\\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\\"),
                              Text(2000, 'x')}) {
        store_.Write(app_, "Settings", "Program Path", value);
        EXPECT_EQ(store_.Read(app_, "Settings", "Program Path"), value);
    }
}

TEST_F(WindowsSettingsStoreTest, TheGameFindsWhatTheStoreWrote) {
    store_.Write(app_, "Settings", "Program Path", "C:\\Games\\Brasmoor");
    wchar_t value[64] = {};
    DWORD bytes = sizeof(value);
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, Widen(KeyPath() + "\\Settings").c_str(),
                           L"Program Path", RRF_RT_REG_SZ, nullptr, value, &bytes),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, L"C:\\Games\\Brasmoor");
}

// The Linux build reads Wine's str(2):"..." the same way.
TEST_F(WindowsSettingsStoreTest, AnExpandableStringReadsExpanded) {
    for (const auto& [stored, read] :
         {std::pair<std::wstring, Text>{L"%SystemDrive%\\Games\\Brasmoor", "C:\\Games\\Brasmoor"},
          {L"%NoSuchName%\\100%\\B", "%NoSuchName%\\100%\\B"}}) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, Widen(KeyPath() + "\\Settings").c_str(),
                                  L"Program Path", REG_EXPAND_SZ, stored.c_str(),
                                  static_cast<DWORD>((stored.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        EXPECT_EQ(store_.Read(app_, "Settings", "Program Path"), read);
    }
}

TEST_F(WindowsSettingsStoreTest, DeletingRemovesTheValueAndAbsenceIsNoFailure) {
    store_.Write(app_, "Settings", "Program Path", "C:\\Games\\Brasmoor");
    store_.Delete(app_, "Settings", "Program Path");
    EXPECT_EQ(store_.Read(app_, "Settings", "Program Path"), "");
    EXPECT_NO_THROW(store_.Delete(app_, "Settings", "Program Path"));
    EXPECT_NO_THROW(store_.Delete(app_, "No Such Section", "Program Path"));
}

TEST_F(WindowsSettingsStoreTest, EmptyNamesAreRefused) {
    EXPECT_THROW(store_.Write(app_, "", "Program Path", "x"), SettingsStoreError);
    EXPECT_THROW(store_.Delete(app_, "Settings", ""), SettingsStoreError);
    EXPECT_EQ(store_.Read("", "Settings", "Program Path"), "");
}

}  // namespace
}  // namespace cg::testing
