#pragma once
// The pins of a module class whose every instance lists the same ones, listed once from a prototype
// and reused for each new module of the class: listing builds a description per pin, and the build
// makes helper modules (feedback-delay pairs) by the thousand. Members the pins are bound to are
// kept as offsets into the module, so each module's plugs bind to its own members.

#include "moduledb/InterfaceObjectArray.h"

#include <cstddef>
#include <memory>
#include <typeindex>
#include <vector>

class InterfaceObject;
class ug_base;

class ListedPinCache
{
public:
    // [any thread] Lists the prototype's pins; the prototype is not kept.
    explicit ListedPinCache(std::unique_ptr<ug_base> prototype);
    ListedPinCache(const ListedPinCache&) = delete;
    ListedPinCache& operator=(const ListedPinCache&) = delete;

    // [any thread] The cached pins fit only a module of the prototype's own class.
    bool Fits(const ug_base& module) const;
    std::size_t size() const { return pins_.size(); }
    const InterfaceObject& Pin(std::size_t i) const { return *pins_[i]; }
    // [any thread] Pin i's bound variable and buffer member in `module` (null when the pin has none).
    void* VariableIn(ug_base& module, std::size_t i) const { return memberOf(module, variableOffsets_[i]); }
    void* BufferMemberIn(ug_base& module, std::size_t i) const { return memberOf(module, bufferOffsets_[i]); }

    // [any thread] The cache of `Module`, made the first time it is asked for.
    template <class Module> static const ListedPinCache& Of()
    {
        static const ListedPinCache cache(std::make_unique<Module>());
        return cache;
    }

private:
    static constexpr std::ptrdiff_t none = -1;
    static void* memberOf(ug_base& module, std::ptrdiff_t offset);

    std::type_index type_;
    InterfaceObjectArray pins_;
    std::vector<std::ptrdiff_t> variableOffsets_;
    std::vector<std::ptrdiff_t> bufferOffsets_;
};
