// Runs side by side share one settings file: each writes back only what it changed, merged into
// the file as it is then, so no run undoes another's settings or recent files.

#include "support/CliRunner.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using wbtest::CliRunner;

namespace settingssidebyside
{
// The path is relative to each runner's own folder. The second test also overwrites this file
// directly, standing in for the other run.
const char* const settingsFile = "data/Wirebench/Wirebench16.settings.xml";

struct Settings
{
    std::string theme;
    std::vector<std::string> recent;
};

// Parses the file afresh on each call, so the result is what is on disk at that moment. A failed
// load is recorded as a test failure and then yields empty settings.
Settings readSettings(const CliRunner& cli)
{
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.LoadFile((cli.folder() / settingsFile).c_str()), tinyxml2::XML_SUCCESS);
    Settings settings;
    const auto* element = document.FirstChildElement("ApplicationSettings");
    if (!element)
        return settings;
    // Attribute() gives null when the attribute is absent, and a std::string must not be assigned
    // from null.
    settings.theme = element->Attribute("ThemePreference") ? element->Attribute("ThemePreference") : "";
    // Entries keep their file order, which the second test compares. An empty entry has null text
    // and is kept as "", so it still counts.
    if (const auto* recent = element->FirstChildElement("RecentFiles"))
        for (const auto* entry = recent->FirstChildElement("string"); entry; entry = entry->NextSiblingElement())
            settings.recent.push_back(entry->GetText() ? entry->GetText() : "");
    return settings;
}

// Changes the first occurrence only. When `from` is missing, the test fails but the text comes
// back unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in " << text;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Opens the pipe for writing once the run has opened it for reading (it has then read its
// settings); -1 when the run ended first.
int openWhenRunReads(const fs::path& pipe, int pid)
{
    for (;;)
    {
        // With O_NONBLOCK, opening a FIFO for writing fails with ENXIO while nobody reads it; a
        // blocking open would hang if the run died first.
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO)
            return fd;
        // Zero means the run is still going. A run that has ended is reaped here, so the caller
        // must not wait for it again.
        if (::waitpid(pid, nullptr, WNOHANG) != 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
} // namespace settingssidebyside

using namespace settingssidebyside;

TEST(SettingsSideBySide, RunsAtOnceKeepEveryDocumentTheyOpened)
{
    CliRunner cli;
    ASSERT_EQ(cli.run({}).exitCode, 0); // the settings file and the module cache are in place
    std::set<std::string> documents;
    for (int i = 1; i <= 8; ++i)
    {
        const std::string name = "d" + std::to_string(i) + ".wirebench";
        cli.folder().write(name, wbtest::toneDocument(1));
        documents.insert(name);
    }
    // All eight are started before any is waited for, so that their lives can overlap.
    std::vector<CliRunner::Started> runs;
    for (const auto& name : documents)
        runs.push_back(cli.start({"--load", name}));
    for (const auto& run : runs)
        EXPECT_EQ(cli.finish(run).exitCode, 0);
    const auto recent = readSettings(cli).recent;
    EXPECT_EQ(std::set<std::string>(recent.begin(), recent.end()), documents);
    // The set comparison hides duplicates: d1 listed twice would still match the set, but make
    // nine entries instead of eight.
    EXPECT_EQ(recent.size(), documents.size());
}

TEST(SettingsSideBySide, WhatAnotherRunWroteWhileThisOneWasOpenSurvivesIt)
{
    struct Case
    {
        const char* what;
        const char* script;
        std::vector<std::string> recent;
    };
    const Case cases[] = {
        {"a run that changes nothing", "--new\n", {"/other.wirebench"}},
        {"a run that opens a document", "--load mine.wirebench\n", {"/other.wirebench", "mine.wirebench"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CliRunner cli;
        ASSERT_EQ(cli.run({"--new", "--save-as", "mine.wirebench"}).exitCode, 0);
        const std::string before = cli.folder().read(settingsFile);
        // The replacement below needs this exact value in the text.
        ASSERT_EQ(readSettings(cli).theme, "SystemDefault");

        const fs::path control = cli.folder() / "control";
        // The FIFO holds the run open: its script does not end until the test has written it and
        // closed the pipe.
        ASSERT_EQ(::mkfifo(control.c_str(), 0600), 0);
        const auto run = cli.start({"--script", "control"});
        const int pipe = openWhenRunReads(control, run.pid);
        ASSERT_GE(pipe, 0) << "the run ended before it read its script";

        // Another run, meanwhile, changes the theme and opens a document.
        cli.folder().write(settingsFile, replaced(replaced(before, "\"SystemDefault\"", "\"Dark\""), "<RecentFiles/>",
                                                  "<RecentFiles><string>/other.wirebench</string></RecentFiles>"));
        const std::string script = c.script;
        // The few bytes fit the empty pipe, so the non-blocking write takes them whole.
        EXPECT_EQ(::write(pipe, script.data(), script.size()), static_cast<ssize_t>(script.size()));
        ::close(pipe);
        const auto result = cli.finish(run);
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;

        const Settings after = readSettings(cli);
        // The run had loaded "SystemDefault"; writing back all it held would have undone "Dark".
        EXPECT_EQ(after.theme, "Dark");
        EXPECT_EQ(after.recent, c.recent);
    }
}
