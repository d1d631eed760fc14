#pragma once
// Paths related as they are written. The system walks a path one component at a time, and ".."
// after a link climbs from where the link leads: so ".." is never taken away as text, and one path
// lies below another only when it is written as the other followed by more components. "."
// components, repeated separators and a trailing one count for nothing.

#include <filesystem>

// `path` made absolute against the working folder, as text (nothing is looked at on the disk),
// without "." and empty components; ".." kept where it stands. The empty path is the working folder.
std::filesystem::path absoluteAsWritten(const std::filesystem::path& path);

// `path` without "." and empty components; ".." kept.
std::filesystem::path withoutDotComponents(const std::filesystem::path& path);

// The components of `path` after those of `folder`, when `path` begins with all of them and goes
// on below (its next component is no ".."); empty otherwise. Compared as written, without making
// either absolute.
std::filesystem::path componentsAfter(const std::filesystem::path& folder, const std::filesystem::path& path);

// componentsAfter of both made absolute as written: what `path` names below `folder`, walked from
// there as the system walks `path`; empty when it is not written below it.
std::filesystem::path writtenBelow(const std::filesystem::path& folder, const std::filesystem::path& path);
