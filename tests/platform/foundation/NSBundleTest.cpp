#include "platform/foundation/NSBundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <vector>

namespace vantri {
namespace {

namespace fs = std::filesystem;

class TempBundle : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("vantri-bundle-" + std::to_string(rd()));
        fs::create_directories(dir_ / "en.lproj");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& relative, const std::string& text) {
        std::ofstream(dir_ / relative, std::ios::binary) << text;
    }

    fs::path dir_;
};

TEST_F(TempBundle, LooksUpKeysAndFallsBackToValueThenKey) {
    write("en.lproj/Localizable.json", R"({"Hello": "Hi there", "Empty": ""})");
    write("en.lproj/Other.json", R"({"Hello": "From the other table"})");
    const NSBundle bundle(dir_);

    EXPECT_EQ(bundle.localizedStringForKey("Hello", "", ""), "Hi there");
    EXPECT_EQ(bundle.localizedStringForKey("Hello", "", "Localizable"), "Hi there");
    EXPECT_EQ(bundle.localizedStringForKey("Hello", "", "Other"), "From the other table");
    EXPECT_EQ(bundle.localizedStringForKey("Empty", "", ""), "");
    EXPECT_EQ(bundle.localizedStringForKey("Missing", "", ""), "Missing");
    EXPECT_EQ(bundle.localizedStringForKey("Missing", "Default", ""), "Default");
    EXPECT_EQ(bundle.localizedStringForKey("Hello", "", "NoSuchTable"), "Hello");
}

TEST_F(TempBundle, MalformedTablesFallBackToKeysWithoutCrashing) {
    write("en.lproj/Localizable.json", "{\"Hello\": \"Hi\",\n \"Broken\": }");
    const NSBundle bundle(dir_);
    EXPECT_EQ(bundle.localizedStringForKey("Hello", "", ""), "Hello");
}

TEST_F(TempBundle, FindsResourcesInTheLocalisationFirst) {
    write("SetPoint.wav", "top");
    write("en.lproj/SetPoint.wav", "localised");
    write("version.txt", "1");
    const NSBundle bundle(dir_);
    EXPECT_EQ(bundle.pathForResource("SetPoint", "wav"), dir_ / "en.lproj" / "SetPoint.wav");
    EXPECT_EQ(bundle.pathForResource("version", "txt"), dir_ / "version.txt");
    EXPECT_EQ(bundle.pathForResource("nothing", "png"), std::nullopt);
}

// An installed program reads the resources beside it, a built one those the build names; a folder
// named by VANTRI_RESOURCES is taken or refused, never swapped for another. Every miss names where
// it looked.
TEST_F(TempBundle, LocatesTheResourcesAndNamesEveryPlaceItLooked) {
    const fs::path prefix = dir_ / "prefix";
    const fs::path program = prefix / "bin" / "vantri";
    const fs::path installed = prefix / "share" / "vantri";
    const fs::path built = dir_ / "source" / "resources";
    const fs::path chosen = dir_ / "chosen";
    const std::string variable = chosen.string();
    const std::string missing = (dir_ / "nowhere").string();
    const std::string file = (dir_ / "en.lproj" / "Localizable.json").string();
    write("en.lproj/Localizable.json", "{}");

    struct Case {
        const char* name;
        std::vector<fs::path> folders; // made before the lookup
        const char* variable;
        fs::path program;
        fs::path folder;
        std::string error; // empty when a folder is found
    };
    const std::string looked = "cannot find the app's resources: looked in " + installed.string() +
                               " (installed beside the program) and " + built.string() +
                               " (where the build keeps them); set VANTRI_RESOURCES to the "
                               "resources folder";
    const Case cases[] = {
        {"installed first", {installed, built}, nullptr, program, installed, ""},
        {"then the build's", {built}, nullptr, program, built, ""},
        {"an empty variable is unset", {installed, built}, "", program, installed, ""},
        {"the variable overrides",
         {chosen, installed, built},
         variable.c_str(),
         program,
         chosen,
         ""},
        {"a variable naming nothing is refused",
         {installed, built},
         missing.c_str(),
         program,
         missing,
         "cannot find the app's resources: VANTRI_RESOURCES names " + missing +
             ", which is not a folder"},
        {"a variable naming a file is refused",
         {installed, built},
         file.c_str(),
         program,
         file,
         "cannot find the app's resources: VANTRI_RESOURCES names " + file +
             ", which is not a folder"},
        {"nowhere", {}, nullptr, program, installed, looked},
        {"program unknown",
         {},
         nullptr,
         fs::path(),
         built,
         "cannot find the app's resources: looked in " + built.string() +
             " (where the build keeps them); set VANTRI_RESOURCES to the resources folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path& folder : {prefix, built, chosen}) {
            fs::remove_all(folder);
        }
        for (const fs::path& folder : c.folders) {
            fs::create_directories(folder);
        }
        const auto where = NSBundle::locateResources(c.variable, c.program,
                                                     fs::path("..") / "share" / "vantri", built);
        EXPECT_EQ(where.folder, c.folder);
        EXPECT_EQ(where.error, c.error);
    }
}

struct ParseCase {
    const char* text;
    std::size_t entries;
    const char* errorFragment; // empty when the text is sound
};

TEST(StringsTable, ParsesSoundEntriesAndNamesEveryProblem) {
    const ParseCase cases[] = {
        {R"({"a": "A", "b": "B"})", 2, ""},
        {R"({})", 0, ""},
        {R"({"a": "A", "b": 3, "c": null})", 1,
         "strings.json: key \"b\": expected a text, found number"},
        {R"(["a"])", 0, "strings.json: expected an object of key to text, found array"},
        {"{\"a\": \"A\",\n  \"b\" \"B\"}", 0, "strings.json: not valid JSON at line 2, column 9"},
        {"", 0, "strings.json: not valid JSON (it ends too soon) at line 1, column 1"},
        {"{\"a\": \"\xff\"}", 0, "strings.json: not valid JSON"},
        // The field and where its number starts, not just "out of range".
        {R"({"a": "A", "n": 1e999})", 0,
         "strings.json: n: a number too large to hold at line 1, column 17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const StringsTable table = parseStringsTable(c.text, "strings.json");
        EXPECT_EQ(table.entries.size(), c.entries);
        if (*c.errorFragment == '\0') {
            EXPECT_TRUE(table.errors.empty());
        } else {
            ASSERT_FALSE(table.errors.empty());
            EXPECT_NE(table.errors.front().find(c.errorFragment), std::string::npos)
                << table.errors.front();
        }
    }
}

// Translators merge by hand: a key given twice keeps its first text and says where both are.
TEST(StringsTable, ARepeatedKeyKeepsTheFirstTextAndIsReported) {
    const StringsTable table = parseStringsTable(
        "{\"Save\": \"Save\",\n \"Undo\": \"Undo\",\n \"Save\": \"Keep\"}", "strings.json");
    EXPECT_EQ(table.entries.at("Save"), "Save");
    EXPECT_EQ(table.entries.at("Undo"), "Undo");
    EXPECT_EQ(table.errors,
              std::vector<std::string>{"strings.json: key Save: given twice, on line 1 "
                                       "and on line 3; the first is kept"});

    const StringsTable huge =
        parseStringsTable(std::string(kMaxStringsFileBytes + 1, ' '), "strings.json");
    EXPECT_TRUE(huge.entries.empty());
    EXPECT_EQ(huge.errors, std::vector<std::string>{"strings.json: is 4 MB, larger than the 4 MB "
                                                    "limit for a strings file"});
}

// Every user-facing key the app looks up has an English text in the shipped resources.
TEST(MainBundle, ShipsEnglishTextsForEveryKey) {
    const char* keys[] = {"StartLength",
                          "StartArea",
                          "ARNotAvailable",
                          "ARInitializing",
                          "ARInitializingMessage",
                          "ARExcessiveMotion",
                          "ARExcessiveMotionMessage",
                          "SaveSuccess",
                          "SaveFail",
                          "SaveNeedPermission",
                          "Tap to change unit"};
    const NSBundle& bundle = NSBundle::mainBundle();
    const StringsTable shipped = [&] {
        std::ifstream in(bundle.resourcePath() / "en.lproj" / "Localizable.json");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        return parseStringsTable(text, "Localizable.json");
    }();
    EXPECT_TRUE(shipped.errors.empty());
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(shipped.entries.contains(key));
        const std::string text = bundle.localizedStringForKey(key, "", "");
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text, key);
    }
}

} // namespace
} // namespace vantri

namespace vantri {
namespace {

TEST(MainBundle, InfoDictionaryCarriesTheBuildVersion) {
    const auto version = NSBundle::mainBundle().objectForInfoDictionaryKey(kCFBundleVersionKey);
    ASSERT_TRUE(version.has_value());
    const auto* text = std::get_if<std::string>(&*version);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(std::regex_match(*text, std::regex(R"(\d+\.\d+\.\d+)"))) << *text;
    EXPECT_EQ(NSBundle::mainBundle().objectForInfoDictionaryKey("NoSuchKey"), std::nullopt);

    // Another bundle can stand in as the main one, e.g. a newer version of the app.
    NSPropertyDictionary info = NSBundle::builtInInfoDictionary();
    info.insert_or_assign(kCFBundleVersionKey, std::string("9.9.9"));
    NSBundle::setMainBundle(
        std::make_unique<NSBundle>(NSBundle::mainBundle().resourcePath(), "en", info));
    EXPECT_EQ(NSBundle::mainBundle().objectForInfoDictionaryKey(kCFBundleVersionKey),
              NSPropertyValue(std::string("9.9.9")));
    NSBundle::setMainBundle(nullptr);
    EXPECT_EQ(NSBundle::mainBundle().objectForInfoDictionaryKey(kCFBundleVersionKey), version);
}

} // namespace
} // namespace vantri
