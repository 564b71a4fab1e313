/*
 * Tests that the Windows registry store writes each setting as a UTF-16 text value under a key for
 * the application and section, and that it reads a missing key or value as empty. They also check
 * that it accepts texts other programs wrote and refuses a value that is no text or a batch
 * holding invalid text. The fixture gives each test an application key of its own and deletes that
 * key's tree before and after the test. Raw helpers read and write values through the Win32
 * registry API directly, so each check compares the store with what any other program sees. A last
 * test runs the start-up's colour reading over a set of stored texts.
 */
#include "platform/win/registry_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/wide.h"
#include "platform/win/windows_api.h"
#include "src/base/error.h"
#include "src/base/variant.h"
#include "src/startup/startup.h"
#include "tests/doubles/fake_cad.h"
#include "tests/doubles/fixed_process.h"
#include "tests/doubles/scripted_ui.h"

namespace arv::win {
namespace {

// Each test works under an application of its own, since the tests of one
// run share the prefix's registry and may run side by side.
class RegistrySettingsTest : public testing::Test {
 protected:
  // The name joins the test's name and the process id, so two processes running the same test use
  // different keys. For example, MissingKeyOrValueReadsEmpty in process 1234 uses
  // ArvelonTest-MissingKeyOrValueReadsEmpty-1234.
  RegistrySettingsTest()
      : application_(std::string("ArvelonTest-") +
                     testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                     std::to_string(GetCurrentProcessId())) {
    // Removing the key first clears whatever an earlier run that stopped part way left under the
    // same name.
    Remove(application_);
  }
  ~RegistrySettingsTest() override { Remove(application_); }

  static void Remove(const std::string& application) {
    const std::wstring path = std::wstring(kSettingsRoot) + L"\\" + Wide(application);
    // Both results are ignored, since the key is often absent, as it is at the first construction.
    RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
  }
  std::wstring SectionPath(const std::string& section) const {
    return std::wstring(kSettingsRoot) + L"\\" + Wide(application_) + L"\\" + Wide(section);
  }
  // The value as any other program sees it: its type and its raw bytes.
  struct Raw {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
  };
  // The first call passes no buffer and only learns the size. A failure, such as an absent key or
  // value, comes back as type REG_NONE with no bytes. The second call then fills the buffer.
  Raw ReadRaw(const std::string& section, const std::wstring& name) const {
    Raw raw;
    DWORD size = 0;
    const std::wstring path = SectionPath(section);
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                     &raw.type, nullptr, &size) != ERROR_SUCCESS) {
      raw.type = REG_NONE;
      return raw;
    }
    raw.bytes.resize(size);
    RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                 &raw.type, raw.bytes.data(), &size);
    // The second call sets size to the bytes it actually copied, which can be fewer than the first
    // answer, so the vector is cut to that size.
    raw.bytes.resize(size);
    return raw;
  }
  // Stores the bytes exactly as given, with any type, so a test can leave what another program
  // might leave: a text without its closing zero, or a DWORD. Creating the section key also
  // creates the application key above it.
  void WriteRaw(const std::string& section, const std::wstring& name, DWORD type, const void* data,
                DWORD size) const {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // The bytes a REG_SZ value holds, closing zero included. With a two-byte wchar_t, "5" gives four
  // bytes: '5' followed by the zero.
  static std::vector<BYTE> Utf16WithZero(const std::wstring& text) {
    const auto* first = reinterpret_cast<const BYTE*>(text.c_str());
    return {first, first + (text.size() + 1) * sizeof(wchar_t)};
  }

  std::string application_;
  RegistrySettings store_;
};

TEST_F(RegistrySettingsTest, MissingKeyOrValueReadsEmpty) {
  EXPECT_EQ(store_.GetSetting(application_, "Settings", "ColorGezond"), "");
  // Storing one setting makes the section key exist, so the next read tests a missing value inside
  // an existing key rather than a missing key.
  store_.SaveSetting(application_, "Settings", "ColorGezond", "5");
  EXPECT_EQ(store_.GetSetting(application_, "Settings", "ColorAccentueer"), "");
  EXPECT_EQ(store_.GetSetting(application_, "Andere", "ColorGezond"), "");
}

TEST_F(RegistrySettingsTest, BatchIsWrittenAsUtf16TextsUnderTheApplicationAndSection) {
  const std::vector<host::Setting> colours = {{"ColorNietGecontroleerd", "3"},
                                              {"ColorGezond", "5"},
                                              {"ColorZoSpoedigMogelijk", "1"},
                                              {"ColorKorteTermijn", "-1"},
                                              {"ColorKomendebeheerPeriode", "1"},
                                              {"ColorNaderOnderzoek", "256"},
                                              {"ColorAccentueer", "4"}};
  store_.SaveSettings(application_, "Settings", colours);

  for (const host::Setting& colour : colours) {
    SCOPED_TRACE(colour.key);
    const Raw raw = ReadRaw("Settings", Wide(colour.key));
    EXPECT_EQ(raw.type, static_cast<DWORD>(REG_SZ));
    // The comparison includes the closing zero, so the store must write it.
    EXPECT_EQ(raw.bytes, Utf16WithZero(Wide(colour.value)));
    // Value names are the registry's: letter case does not count.
    EXPECT_EQ(store_.GetSetting(application_, "settings", base::LCase(colour.key)), colour.value);
  }

  // A later batch replaces what it names and keeps the rest.
  store_.SaveSetting(application_, "Settings", "ColorGezond", "7");
  // Saving ColorGezond again changes only that value; ColorAccentueer from the earlier batch still
  // reads 4.
  EXPECT_EQ(store_.GetSetting(application_, "Settings", "ColorGezond"), "7");
  EXPECT_EQ(store_.GetSetting(application_, "Settings", "ColorAccentueer"), "4");
}

TEST_F(RegistrySettingsTest, TextsOutsideAsciiAndWrittenByOtherPrograms) {
  store_.SaveSetting(application_, "Sectie ë", "Sleutel ☺", "Waarde é €");
  EXPECT_EQ(store_.GetSetting(application_, "Sectie ë", "Sleutel ☺"), "Waarde é €");
  // The source's UTF-8 texts must arrive as these UTF-16 code units: U+263A in the name and U+00E9
  // and U+20AC in the value.
  EXPECT_EQ(ReadRaw("Sectie ë", L"Sleutel \u263A").bytes, Utf16WithZero(L"Waarde \u00E9 \u20AC"));

  // Another program may leave out the closing zero, or store an empty text.
  const std::wstring bare = L"12";
  // bare.size() * 2 is four bytes for "12", with no closing zero after them.
  WriteRaw("Settings", L"Bare", REG_SZ, bare.data(), static_cast<DWORD>(bare.size() * 2));
  EXPECT_EQ(store_.GetSetting(application_, "Settings", "Bare"), "12");
  // Two bytes hold only the closing zero, which is an empty text.
  WriteRaw("Settings", L"Empty", REG_SZ, L"", 2);
  EXPECT_EQ(store_.GetSetting(application_, "Settings", "Empty"), "");
  // A long text is read whole.
  const std::wstring long_text(5000, L'x');
  // 5000 characters plus the zero make 10002 bytes, and all of them must come back.
  WriteRaw("Settings", L"Long", REG_SZ, long_text.c_str(),
           static_cast<DWORD>((long_text.size() + 1) * 2));
  EXPECT_EQ(store_.GetSetting(application_, "Settings", "Long"), std::string(5000, 'x'));
}

TEST_F(RegistrySettingsTest, ValueThatIsNoTextIsAnError) {
  const DWORD number = 7;
  WriteRaw("Settings", L"ColorGezond", REG_DWORD, &number, sizeof number);
  try {
    store_.GetSetting(application_, "Settings", "ColorGezond");
    FAIL() << "no error";
  } catch (const base::Error& error) {
    EXPECT_STREQ(error.what(), "Instelling 'ColorGezond' in het register is geen tekst");
  }
}

// "\xff" is no valid UTF-8, so the batch throws. The test then demands that "Eerste" was not
// written either, even though it comes first and is valid.
TEST_F(RegistrySettingsTest, InvalidTextStoresNoneOfTheBatch) {
  const std::vector<host::Setting> batch = {{"Eerste", "1"}, {"Tweede", "\xff"}};
  EXPECT_THROW(store_.SaveSettings(application_, "Settings", batch), base::Error);
  EXPECT_EQ(ReadRaw("Settings", L"Eerste").type, static_cast<DWORD>(REG_NONE));
}

// The colours as the start-up reads them from what the registry holds.
TEST(RegistryColours, StartupReadsStoredColours) {
  // This is the key of the application name the start-up reads. The colours dialog tests clear the
  // same key.
  const std::wstring path = std::wstring(kSettingsRoot) + L"\\AcadArvelon";
  RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
  RegistrySettings store;
  doubles::FakeCad cad;
  doubles::ScriptedUi ui;
  doubles::FixedProcess process;
  startup::RunState state;
  // The start-up gets fakes for everything but the store, which is the real registry one.
  startup::Startup steps(state, startup::Seams{cad, store, ui, process, base::Locale::Dutch()});

  struct Case {
    const char* stored;  // nullptr: not stored
    std::int16_t expected;
  };
  // Each pair is the stored text, or nothing, and what GetColorSetting must answer when its
  // default is 4. For example, nothing stored and an empty text both give 4, "7" gives 7, and "x"
  // gives 0.
  const Case cases[] = {{nullptr, 4}, {"", 4}, {"7", 7}, {"x", 0}, {" 2.5", 2}, {"3.5x", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored == nullptr ? "(none)" : c.stored);
    // Cleared before each case, so a case with nothing stored does not read the previous case's
    // value.
    RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    if (c.stored != nullptr)
      store.SaveSetting("AcadArvelon", "Settings", "ColorAccentueer", c.stored);
    EXPECT_EQ(steps.GetColorSetting("ColorAccentueer", 4), c.expected);
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
}

}  // namespace
}  // namespace arv::win
