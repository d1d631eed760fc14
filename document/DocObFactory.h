#pragma once
// The one place that chooses the class of a module's document object from its
// module type.

#include <string>

class CDocOb;
class Module_Info;

// A new object of the type, owned by the caller; null without a type.
CDocOb* createDocOb(Module_Info* type);
// The same by id; null when the registry does not know the id.
CDocOb* createDocObById(const std::wstring& id);
