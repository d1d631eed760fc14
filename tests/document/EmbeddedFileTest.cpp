// Files an exported plug-in carries: read whole through the application's name resolution and
// written unchanged into a folder; failures are reported, never passed off as empty files.

#include "DocumentTestSupport.h"

#include "core/TextEncoding.h"
#include "document/EmbeddedFile.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::wstring wide(const std::filesystem::path& path)
{
    return utf8ToWide(path.string());
}
} // namespace

TEST(EmbeddedFile, ReadAndWrittenUnchanged)
{
    wbtest::TempFolder folder;
    const std::string bytes = std::string("head\0\xff\r\ntail", 12);
    folder.write("sample.bin", bytes);
    doctest::FakeApplication application;
    application.resolveBase = wide(folder.path()) + L"/";

    EmbeddedFile record;
    std::wstring error;
    // The name to resolve wins over the path; the record keeps the path as given.
    ASSERT_TRUE(ReadTextFile(&application, L"images/other.bin", L"sample.bin", record, error)) << wideToUtf8(error);
    EXPECT_EQ(record.path, L"images/other.bin");
    EXPECT_EQ(record.bytes, bytes);
    EXPECT_TRUE(record.text.empty());

    std::filesystem::create_directory(folder / "out");
    std::wstring target;
    ASSERT_TRUE(WriteTextFile(record, wide(folder / "out"), target, error));
    EXPECT_EQ(target, wide(folder / "out" / "other.bin"));
    EXPECT_EQ(wbtest::fileBytes(folder / "out" / "other.bin"), bytes);
    // A folder given with its separator gets no second one.
    ASSERT_TRUE(WriteTextFile(record, wide(folder / "out") + L"/", target, error));
    EXPECT_EQ(target, wide(folder / "out" / "other.bin"));
}

TEST(EmbeddedFile, FailuresAreReported)
{
    wbtest::TempFolder folder;
    doctest::FakeApplication application;
    application.resolveBase = wide(folder.path()) + L"/";
    EmbeddedFile record;
    std::wstring error;
    EXPECT_FALSE(ReadTextFile(&application, L"missing.png", L"", record, error));
    EXPECT_NE(error.find(L"No such file or directory"), std::wstring::npos) << wideToUtf8(error);
    EXPECT_FALSE(ReadTextFile(&application, L".", L"", record, error));

    // An empty path asks for nothing.
    EXPECT_TRUE(ReadTextFile(&application, L"", L"", record, error));
    EXPECT_TRUE(record.bytes.empty());

    record = {{}, L"a/b.txt", "bytes"};
    std::wstring target;
    EXPECT_FALSE(WriteTextFile(record, wide(folder / "missing"), target, error));
    EXPECT_EQ(target, wide(folder / "missing" / "b.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}
