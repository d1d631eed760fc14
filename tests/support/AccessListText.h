#pragma once
// ACLs for tests, through the system's library rather than the program's own code: set from the
// text setfacl takes, and read back as getfacl shows them (ids as numbers), an outside look at
// what a file or folder got.

#include <acl/libacl.h>
#include <sys/acl.h>

#include <filesystem>
#include <string>

namespace wbtest
{
// Sets the access ACL (or the default one) of `path` from text such as "u::rw-,u:nobody:rw-,g::r--,
// m::rw-,o::---". False with errno set.
inline bool setAcl(const std::filesystem::path& path, const std::string& text, bool defaults = false)
{
    acl_t acl = acl_from_text(text.c_str());
    if (!acl)
        return false;
    const bool set = acl_set_file(path.c_str(), defaults ? ACL_TYPE_DEFAULT : ACL_TYPE_ACCESS, acl) == 0;
    acl_free(acl);
    return set;
}

// The access ACL (or the default one: empty when there is none) of `path`, as
// "user::rw-,user:65534:rw-,group::r--,mask::rw-,other::---". "?" when it cannot be read.
inline std::string aclText(const std::filesystem::path& path, bool defaults = false)
{
    acl_t acl = acl_get_file(path.c_str(), defaults ? ACL_TYPE_DEFAULT : ACL_TYPE_ACCESS);
    if (!acl)
        return "?";
    char* text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
    const std::string result = text ? text : "?";
    acl_free(text);
    acl_free(acl);
    return result;
}

// Whether the file system of `folder` keeps ACLs (tmpfs without them, some network file systems
// keep none).
inline bool aclsKeptAt(const std::filesystem::path& folder)
{
    acl_t acl = acl_get_file(folder.c_str(), ACL_TYPE_ACCESS);
    if (!acl)
        return false;
    const bool kept = acl_set_file(folder.c_str(), ACL_TYPE_ACCESS, acl) == 0;
    acl_free(acl);
    return kept;
}
} // namespace wbtest
