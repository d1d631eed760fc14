// The document and editing tests' fixtures (an application with a real undo
// history, module types of exact shapes), built into this test program too.
#include "document/DocumentTestSupport.cpp"
#include "editing/EditingTestSupport.cpp"
