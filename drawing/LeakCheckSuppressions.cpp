// fontconfig keeps the patterns and character sets of scanned font files
// with offsets in place of pointers, so LeakSanitizer cannot follow them from
// the font configuration and reports the fonts as lost. They are not.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// The list of used suppressions would end up in every program's error output.
extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}
#endif
