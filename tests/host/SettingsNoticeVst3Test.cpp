// A VST3 host that makes an instance before the one it keeps (to learn the plug-in's buses and
// parameters) and ends it: the notice on a settings file that could not be read, which the first
// instance's start set aside, is told again by the kept instance's start (its status line and its
// output), although the first instance wrote a settings file of its own in the meantime.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "host/LoadVst3.h"
#include "host/ProcessState.h"
#include "host/ProgramCopies.h"
#include "support/NoticeText.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

using namespace hosttest;

namespace
{
constexpr const char* kKeptMark = "the host keeps the next instance\n";

std::string contentsOf (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

// What a copy of this program does for the test below, in the home it is given: makes an instance
// of the VST3 bundle and ends it, then makes the one it keeps.
TEST (SettingsNoticeCopy, DISABLED_MakeAnInstanceFirstThenTheKeptOne)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    {
        auto first = loadVst3 (formats);
        ASSERT_NE (first, nullptr);
        first->releaseResources();
    }
    std::printf ("%s", kKeptMark);
    std::fflush (stdout);
    auto kept = loadVst3 (formats);
    ASSERT_NE (kept, nullptr);
    kept->releaseResources();
}

TEST (HostTest, Vst3HostThatMakesAnInstanceFirstShowsTheSettingsNotice)
{
    const auto home = std::filesystem::path (testHome()) / "settings-notice";
    std::filesystem::create_directories (home / ".Pellaro");
    std::filesystem::create_directories (home / "public/Presets");
    const auto settings = home / ".Pellaro/Pellaro.settings";
    const std::string cutShort = "<PROPERTIES>\n<VALUE name=\"midiCh\" val=\"3\"/>\n<VALUE name=\"vis3D\" val=\"1\"";
    std::ofstream (settings, std::ios::binary) << cutShort;

    const auto log = (home / "host.log").string();
    const auto copy = startCopy ({ "--gtest_also_run_disabled_tests", "--gtest_filter=SettingsNoticeCopy.*" }, log,
                                 { "PELLARO_HOST_TEST_HOME=" + home.string() });
    ASSERT_GT (copy, 0);
    const auto failure = copyFailure (copy);
    const auto output = contentsOf (log);
    EXPECT_EQ (failure, "") << output;
    const auto kept = output.find (kKeptMark);
    ASSERT_NE (kept, std::string::npos) << output;
    const std::regex notice ("The settings file could not be read \\(line 3, column 28: the text ends inside the tag <VALUE>\\): "
                             + regexQuoted (settings.string()) + " is kept as " + regexQuoted (settings.string() + ".bak"));
    EXPECT_TRUE (std::regex_search (output.substr (0, kept), notice)) << "the first instance's start:\n" << output;
    EXPECT_TRUE (std::regex_search (output.substr (kept), notice)) << "the kept instance's start:\n" << output;
    EXPECT_EQ (contentsOf (home / ".Pellaro/Pellaro.settings.bak"), cutShort);
}
