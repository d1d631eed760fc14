#pragma once
// The pins a DSP module lists (ug_base::ListPins); owns its descriptions.

#include "moduledb/InterfaceObject.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class InterfaceObjectArray
{
public:
    void push_back(std::unique_ptr<InterfaceObject> pin) { pins_.push_back(std::move(pin)); }
    std::size_t size() const { return pins_.size(); }
    bool empty() const { return pins_.empty(); }
    InterfaceObject* operator[](std::size_t i) const { return pins_[i].get(); }
    auto begin() const { return pins_.begin(); }
    auto end() const { return pins_.end(); }

    // Hands every description over and leaves the list empty.
    std::vector<std::unique_ptr<InterfaceObject>> release() { return std::exchange(pins_, {}); }

private:
    std::vector<std::unique_ptr<InterfaceObject>> pins_;
};
