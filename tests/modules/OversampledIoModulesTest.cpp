// The driver's I/O modules work only at the engine's own rate: placed in a container that runs
// oversampled they say so once, naming themselves, and take no part in the driver's I/O. Through
// the real program and its oversampler.

#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
// Each name serves twice: as the module type the fixture adds and as the start of the message the
// test looks for.
const char* const ioTypes[] = {"Sound In", "Sound Out", "MIDI Out", "MIDI In"};

// Counts overlapping hits too, because the search resumes one character after the last one: "aa"
// occurs twice in "aaa".
size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The constructor does the whole build in one program run, so a test must check made, tone and
// container before it relies on the saved document.
struct Fixture
{
    // A tone, and a container holding a VCA and the four I/O modules, wired among themselves.
    Fixture()
    {
        // Each --as names the module just added, and later arguments refer to it as $name, so a
        // module has to be added before the first argument that uses its alias.
        std::vector<std::string> args{"--new", "--add-module", "1 KHz Tone", "0,0",   "--as",
                                      "t",     "--add-module", "VCA",        "100,0", "--as",
                                      "v",     "--set-pin",    "$v:Volume",  "10"};
        const std::vector<std::pair<std::string, std::string>> modules{
            {"Sound In", "si"}, {"Sound Out", "so"}, {"MIDI Out", "mo"}, {"MIDI In", "mi"}};
        for (const auto& [type, alias] : modules)
            args.insert(args.end(), {"--add-module", type, "200,0", "--as", alias});
        // Clearing the selection first leaves exactly the five modules picked here to go into the
        // container. The tone stays outside, so its handle can still be the source of a render.
        args.insert(args.end(), {"--connect",
                                 "$t:0",
                                 "$v:0",
                                 "--connect",
                                 "$v:Output",
                                 "$so:Out",
                                 "--connect",
                                 "$si:In",
                                 "$so:Out",
                                 "--connect",
                                 "$mi:MIDI Data",
                                 "$mo:MIDI In",
                                 "--deselect-all",
                                 "--select",
                                 "$v",
                                 "--select",
                                 "$si",
                                 "--select",
                                 "$so",
                                 "--select",
                                 "$mo",
                                 "--select",
                                 "$mi",
                                 "--containerise",
                                 "--save-as",
                                 "plain.wirebench"});
        made = cli.run(args);
        for (const JsonValue& line : jsonLines(made.out))
        {
            // Six add-module lines come back. The tone is added first, and the empty check keeps
            // its handle from being replaced by the later five.
            if (line["cmd"].text == "add-module" && tone.empty())
                tone = std::to_string(line["handle"].integer());
            if (line["cmd"].text == "containerise")
                container = std::to_string(line["handle"].integer());
        }
        plain = fileBytes(cli.folder() / "plain.wirebench");
    }

    // The document with the container's "Oversampling/Rate" set.
    void WriteOversampled(const std::string& name, int rate)
    {
        // The parameter is tied to the container by the handle the constructor read from the
        // program's output.
        const std::string parameter = "<Parameters><param type=\"0\" handle=\"77001\" module=\"" + container +
                                      "\" hostControl=\"23\" private=\"1\"><patch-list><s repeat=\"128\">" +
                                      std::to_string(rate) + "</s></patch-list></param></Parameters>";
        // The parameter goes in right behind the first ProgramNames tag. Without such a tag the
        // text comes back unchanged, which the assertion below catches before a file is written.
        const std::string text = std::regex_replace(plain, std::regex("<ProgramNames/>"), "<ProgramNames/>" + parameter,
                                                    std::regex_constants::format_first_only);
        ASSERT_NE(text, plain);
        cli.folder().write(name, text);
    }

    // Both renders write the same out.wav. The test judges the exit code and the printed lines,
    // not the audio.
    CliResult Render(const std::string& document)
    {
        return cli.run({document, "--render-audio", "out.wav", "--from", tone + ":0", "--duration", "0.05"});
    }

    // Documents are passed by bare file name, while the fixture reads and writes them through this
    // runner's folder.
    CliRunner cli;
    CliResult made;
    std::string tone, container, plain;
};

// The last line printed carries the verdict. The empty check must stand before back(), which needs
// at least one line.
bool renderedOk(const CliResult& result)
{
    const std::vector<JsonValue> lines = jsonLines(result.out);
    return result.exitCode == 0 && !lines.empty() && lines.back()["ok"].boolean;
}

// Starts with the separator so that a type name can be put directly in front: with the name it
// counts one module's message, alone it counts all of them.
const std::string refusal = " : This module can't be oversampled. Please move it out of oversampler Container.";
} // namespace

// The plain render is the control: it shows that the messages come from the rate of 4 and not from
// the wiring or the container.
TEST(OversampledIoModules, EachNamesItselfOnceAndTheRenderGoesOn)
{
    Fixture f;
    ASSERT_EQ(f.made.exitCode, 0) << f.made.out << f.made.err;
    ASSERT_FALSE(f.container.empty());
    ASSERT_FALSE(f.tone.empty());

    // At the engine's own rate nothing is refused.
    const CliResult plain = f.Render("plain.wirebench");
    ASSERT_TRUE(renderedOk(plain)) << plain.out << plain.err;
    EXPECT_EQ(countOf(plain.out, refusal), 0u) << plain.out;

    f.WriteOversampled("os4.wirebench", 4);
    const CliResult oversampled = f.Render("os4.wirebench");
    ASSERT_TRUE(renderedOk(oversampled)) << oversampled.out << oversampled.err;
    for (const char* type : ioTypes)
        EXPECT_EQ(countOf(oversampled.out, type + refusal), 1u) << type << "\n" << oversampled.out;
    // One message for each of the four types and four in total means that nothing else refuses,
    // the VCA in the same container included.
    EXPECT_EQ(countOf(oversampled.out, refusal), 4u) << oversampled.out;
    // The driver's I/O knows none of them: no second-instance complaints either.
    EXPECT_EQ(countOf(oversampled.out, "You can't use more than 1"), 0u) << oversampled.out;
}
