#pragma once
// Drawing resources shared by every child view drawn with one drawing
// factory (box fonts and brushes, wire brushes, cable brushes): a
// process-wide map from factory to a weak reference, so a set lives while
// some view holds it. Views holding a set go before their factory: a new
// factory may reuse the address, and then finds no live set there.

#include <map>
#include <memory>

namespace WB2
{
template <class Resources> class FactoryResources
{
public:
    // The live set of that factory, or a new one made by `make()` (which may
    // answer null: nothing is stored then).
    template <class Make> static std::shared_ptr<Resources> get(const void* factory, Make&& make)
    {
        auto& map = table();
        auto found = map.find(factory);
        if (found != map.end())
        {
            if (std::shared_ptr<Resources> alive = found->second.lock())
                return alive;
        }
        std::shared_ptr<Resources> made = make();
        if (made)
            map[factory] = made;
        else if (found != map.end())
            map.erase(found);
        return made;
    }

private:
    static std::map<const void*, std::weak_ptr<Resources>>& table()
    {
        static std::map<const void*, std::weak_ptr<Resources>> instance;
        return instance;
    }
};
} // namespace WB2
