#pragma once
// The model of the properties panel: it follows the application's selection,
// observes the selected module's patch manager and keeps, per shown parameter
// field, a text state it fills with the field's text or a typed observer it
// hands the field's value. Keys are (parameter handle << 32) | field.

#include "core/FormsState.h"
#include "core/IGuiHost2.h"
#include "document/Notifier.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDocOb;
class CPatchManager;
class PatchParameter_base;

namespace wirebench::panels
{
int64_t fieldKey(int32_t handle, int32_t field);

class ParamObserver
{
public:
    virtual ~ParamObserver() = default;
    virtual void onField(int32_t voice, const void* data, int32_t size) = 0;
};

// Keeps a state in step with a fixed-size field of voice 0; a change of the
// state is written to the parameter (and announced again).
template <class T> class ParamToState : public ParamObserver
{
public:
    ParamToState(gmpi_forms::StateRef<T>& ref, PatchParameter_base* parameter, int32_t field);
    void onField(int32_t voice, const void* data, int32_t size) override;

    PatchParameter_base* parameter;
    int32_t field;
    gmpi_forms::State<T> state;
};

// The MIDI automation field (11) as its text.
class MidiAutomationToString : public ParamObserver
{
public:
    explicit MidiAutomationToString(PatchParameter_base* p) : parameter(p) {}
    void onField(int32_t voice, const void* data, int32_t size) override;

    PatchParameter_base* parameter;
    gmpi_forms::State<std::string> state;
};

class PropertiesViewModel : public Notifiable, public gmpi::api::IParameterObserver
{
public:
    ~PropertiesViewModel() override;

    // Message 11: the newly selected object (or null).
    void OnNotify(Notifier* from, int code, void* data) override;
    // A parameter field changed or was announced again.
    int32_t setParameter(int32_t handle, int32_t field, int32_t voice, int32_t size, const void* data) override;

    void notify() const;
    void clearMaps();
    // Binds an editor's text to a new text state of the field, filled now and written back on edits.
    void bindParameterToTextBox(PatchParameter_base* parameter, int32_t field, gmpi_forms::StateRef<std::string>& ref);
    // The current text of a field (voice 0, current program), or nothing for datatypes not shown as text.
    static std::optional<std::string> fieldText(PatchParameter_base* parameter, int32_t field);

    std::vector<gmpi_forms::IObserver*> observers;
    CDocOb* selected = nullptr;
    CPatchManager* patchManager = nullptr;
    bool dirty = true;
    int32_t themeAtRebuild = 0;
    std::map<int64_t, std::unique_ptr<gmpi_forms::State<std::string>>> textStates;
    std::map<int64_t, std::unique_ptr<ParamObserver>> fieldObservers;
};
} // namespace wirebench::panels
