#pragma once
// The one object that holds both drawing factories, the newer one and the
// older interface's, over the same fonts, and answers for either interface
// (the older factory ids: the older factory; anything else: the newer one).
// Not counted: made by createUniversalFactory and freed by
// destroyUniversalFactory, after every object either factory made is gone.
// The back end's class is gmpi::directx::UniversalFactory
// (CairoUniversalFactory.h); the program sees only this face, since the back
// end is a library loaded on first use (DrawingLibrary.h). Main thread only.

#include "interfaces/DrawingApi.h"

#include <cstdint>
#include <string>

class UniversalFactory : public gmpi::api::IUnknown
{
public:
    // Empty when the fonts loaded.
    virtual const std::string& startupError() const = 0;

protected:
    ~UniversalFactory() = default;
};

// Made by the drawing library, loaded on first use; null when the library
// cannot be loaded (drawingLibraryError() says why).
UniversalFactory* createUniversalFactory();
void destroyUniversalFactory(UniversalFactory* factory);

// Drawing objects need no per-thread set-up here; 0.
int32_t initComApartment();
