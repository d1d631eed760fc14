#pragma once
// What the document model is being serialised for, process-wide (main thread).
// Writers of module lists consult it: in module-database mode every available
// type is listed and plug-in-file types carry their file attributes.

namespace serialisation
{
inline constexpr int ordinary = 0;
inline constexpr int moduleDatabase = 2;
inline constexpr int documentFile = 3;
} // namespace serialisation

int serialisationMode();
void setSerialisationMode(int mode);

// Sets the mode for a scope and puts the previous one back.
class ScopedSerialisationMode
{
public:
    explicit ScopedSerialisationMode(int mode) : saved_(serialisationMode()) { setSerialisationMode(mode); }
    ~ScopedSerialisationMode() { setSerialisationMode(saved_); }
    ScopedSerialisationMode(const ScopedSerialisationMode&) = delete;
    ScopedSerialisationMode& operator=(const ScopedSerialisationMode&) = delete;

private:
    int saved_;
};
