#pragma once
// The module the user picked for insertion, waiting for a click in a view, and
// an alternative module picked meanwhile. Both are told to the application's
// listeners (codes 7 and 75). Main thread only.

#include <functional>
#include <string>
#include <utility>

class ApplicationBase;

class ModuleInsertTool
{
public:
    explicit ModuleInsertTool(ApplicationBase* application) : application_(application) {}

    // An empty id clears the pick.
    void SetPendingModule(const std::string& id);
    void Clear();
    void SetAltModule(const std::string& id);

    const std::string& GetPendingModule() const { return pending_; }
    const std::string& GetAltModule() const { return alternative_; }
    // Hears true when a module is picked, false when the pick is cleared.
    void SetListener(std::function<void(bool)> listener) { listener_ = std::move(listener); }

private:
    ApplicationBase* application_;
    std::string pending_;
    std::string alternative_;
    std::function<void(bool)> listener_;
};
