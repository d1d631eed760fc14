// The document tests' fixtures (fake application, module types of exact
// shapes), built into this test program too.
#include "document/DocumentTestSupport.cpp"
