#pragma once
// The drawing back end (Cairo, Pango, fontconfig, FreeType, libpng and what
// they pull in) is a library of its own, "libwirebench_drawing.so" beside the
// program, loaded when the first drawing factory is made or the first font is
// measured: a run that draws nothing never loads or relocates the drawing
// stack. A program that links the back end itself (the test programs) uses
// that one and loads nothing. The library stays loaded to the end of the process.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

class UniversalFactory;

// A face of the font set and the extents of "8" and "M" laid out in it, in DIPs.
struct MeasuredFace
{
    std::string face; // as the font set spells it
    float width8 = 0.0f;
    float height8 = 0.0f;
    float widthM = 0.0f;
    float heightM = 0.0f;
};

// What the program asks of the back end.
class DrawingLibrary
{
public:
    // Both drawing factories over one font set (check its startupError()); never null.
    virtual UniversalFactory* createUniversalFactory() = 0;
    virtual void destroyUniversalFactory(UniversalFactory* factory) = 0;
    // The font set's family names as it spells them, sorted; empty when the fonts did not load.
    virtual std::vector<std::string> fontFamilies() = 0;
    // The face a family name resolves to (ASCII case ignored, else by class), as measureFace names
    // it, without laying anything out; false when the fonts did not load.
    virtual bool resolveFace(const std::string& family, std::string& face) = 0;
    // The face a family name resolves to (ASCII case ignored, else by class) at
    // weight 100..1000, style 0 normal, 1 oblique, 2 italic, size in DIPs, and
    // its "8" and "M"; false when the fonts did not load.
    virtual bool measureFace(const std::string& family, int32_t weight, int32_t style, float size,
                             MeasuredFace& measured) = 0;

protected:
    ~DrawingLibrary() = default;
};

// The back end, loaded on first use; null when it cannot be loaded, and then
// drawingLibraryError() says why.
DrawingLibrary* drawingLibrary();
const std::string& drawingLibraryError();

// The library's file name, looked for in the program's folder.
inline constexpr const char* drawingLibraryFileName = "libwirebench_drawing.so";
// The one symbol the library exports: `DrawingLibrary* wbDrawingLibrary()`, C linkage.
inline constexpr const char* drawingLibraryEntryName = "wbDrawingLibrary";
