#pragma once
// Observer lists by which documents, their objects and the application tell
// views and panels what changed. The document model only sends; the
// application and whatever shows the document listen.

#include <vector>

class Notifier;

class Notifiable
{
public:
    Notifiable() = default;
    // A copy listens to nothing: registrations belong to one object.
    Notifiable(const Notifiable&) {}
    Notifiable& operator=(const Notifiable&) { return *this; }
    // Leaves every notifier it still listens to, so none keeps a dangling entry.
    virtual ~Notifiable();
    // A listener that receives GoingAway must remove itself from `from`.
    virtual void OnNotify(Notifier* from, int code, void* data) = 0;

    std::size_t NotifierCount() const { return notifiers_.size(); }

private:
    friend class Notifier;
    // The notifiers this listens to; kept in step with their listener lists.
    std::vector<Notifier*> notifiers_;
};

class Notifier
{
public:
    Notifier() = default;
    // Tells every remaining listener GoingAway, last first.
    virtual ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    void AddListener(Notifiable* listener);
    void RemoveListener(Notifiable* listener);
    bool HasListener(const Notifiable* listener) const;
    std::size_t ListenerCount() const { return listeners_.size(); }

    // Each listener in list order; one that is removed meanwhile is skipped.
    void Notify(int code, void* data = nullptr);
    // The same, over a copy of the list (kept apart for callers that name it).
    void NotifySafe(int code, void* data = nullptr) { Notify(code, data); }
    // Sends `code` with no data to the last listener until none is left.
    void DetachAll(int code);

private:
    std::vector<Notifiable*> listeners_;
};

// Notification codes sent by document objects.
namespace notify
{
inline constexpr int childChanged = 6;
inline constexpr int pendingModuleChanged = 7;
inline constexpr int goingAway = 8;
inline constexpr int pinRenamed = 10;
inline constexpr int currentObject = 11;
inline constexpr int enumListChanged = 12;
inline constexpr int documentStateChanged = 13;
inline constexpr int documentOpened = 14;
inline constexpr int documentClosing = 15;
inline constexpr int objectAdded = 17;
inline constexpr int objectRemoving = 18;
inline constexpr int muteChanged = 19;
inline constexpr int containerMenu34926 = 21;
inline constexpr int patchParametersChanged = 24;
inline constexpr int objectChanged = 25;
inline constexpr int pinsChanged = 29;
inline constexpr int selectionChanged = 30;
inline constexpr int rectChanged = 32;
inline constexpr int highlightChanged = 33;
inline constexpr int panelRectChanged = 34;
inline constexpr int lockChanged = 44;
inline constexpr int objectToFront = 54;
inline constexpr int objectToBack = 55;
inline constexpr int inputPinChanged = 56;
inline constexpr int guiPinValueChanged = 57;
inline constexpr int moduleGuiMessage = 60;
inline constexpr int cpuRecordChanged = 62;
// To the application's listeners, with a pointer to the module's handle.
inline constexpr int replaceModuleRequested = 64;
inline constexpr int codeSkeletonRequested = 68;
inline constexpr int parametersDialogRequested = 69;
inline constexpr int inspectedPinText = 70;
inline constexpr int inspectedPinSamples = 71;
inline constexpr int viewCentreSet = 74;
inline constexpr int alternativeModulePicked = 75;
} // namespace notify
