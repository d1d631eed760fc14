#pragma once
// The two views of the module browser: the module list (entries merged into
// blocks of rows under group headers) and the category tree (rows with
// expanders). Both draw from the browser's models and observe them.

#include "forms/Controls.h"
#include "panels/ModuleBrowserModel.h"

#include <functional>
#include <string>
#include <utility>

namespace wirebench::panels
{
using gmpi::drawing::Rect;
namespace primitive = gmpi::forms::primitive;

class ListView : public gmpi::ui::builder::View
{
public:
    ListView(Rect r, ModuleListModel* listModel) : bounds(r), model(listModel) {}
    ~ListView() override;
    Rect getBounds() override { return bounds; }
    void setBounds(const Rect& r) override { bounds = r; }
    void Render(gmpi_forms::Environment* environment, primitive::Canvas& canvas) override;

    Rect bounds;
    ModuleListModel* model;
    std::function<void(std::pair<std::string, std::string>)> onPick;
    std::function<void(std::string)> onAltPick;

private:
    void press(int32_t index, int32_t flags);
};

class MbTreeView : public gmpi::ui::builder::View
{
public:
    MbTreeView(Rect r, ModuleBrowserModel* browserModel) : bounds(r), model(browserModel) {}
    ~MbTreeView() override;
    Rect getBounds() override { return bounds; }
    void setBounds(const Rect& r) override { bounds = r; }
    void Render(gmpi_forms::Environment* environment, primitive::Canvas& canvas) override;

    Rect bounds;
    ModuleBrowserModel* model;
    std::function<void(std::string)> onCategory;

private:
    void hover(int32_t index, bool entered);
};

// Declared in the current container; each joins its model's observers.
ListView* declareListView(Rect r, ModuleListModel& model, std::function<void(std::pair<std::string, std::string>)> pick,
                          std::function<void(std::string)> altPick);
MbTreeView* declareTreeView(Rect r, ModuleBrowserModel& model, std::function<void(std::string)> onCategory);

// The list text colour of a GUI kind (0 none, 1 GUI, 2 panel GUI) in a theme.
gmpi::drawing::Color listTextColor(int32_t guiKind, int themeValue);
} // namespace wirebench::panels
