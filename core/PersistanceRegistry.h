#pragma once
// The persistence registry: stored parameter classes are made from a numeric
// type id found in a project file (editor side) or in the DSP description
// (engine side). Each class registers itself from a static initialiser:
//
//     static PersistanceRegister<SomeParameter, 22> registration;
//
// The registry is made on first use, so registrations may run in any order.
// An id that is taken is not entered again: the first registration stays.

#include <cstdint>
#include <map>
#include <memory>

// Common base of every class the registry makes, so one registry serves both
// sides; callers cast to the base of their side (createPersistentObject).
class PersistentObject
{
public:
    virtual ~PersistentObject() = default;
};

class PersistanceRegister_base
{
public:
    using Registry = std::map<int32_t, PersistanceRegister_base*>;

    virtual ~PersistanceRegister_base() = default;
    // A new object of the registered class, owned by the caller.
    virtual PersistentObject* Create() const = 0;

    static Registry& GetRegistry();
    // False, and nothing entered, when the id is taken.
    static bool Register(int32_t typeId, PersistanceRegister_base* registration);
    // Removes the entry only when it is this registration.
    static void Unregister(int32_t typeId, const PersistanceRegister_base* registration);
    // Null for an id no registration holds.
    static std::unique_ptr<PersistentObject> CreateObject(int32_t typeId);
};

template <class T, int32_t TypeId> class PersistanceRegister : public PersistanceRegister_base
{
public:
    PersistanceRegister() { registered_ = Register(TypeId, this); }
    // Registrations are statics that live until exit; one that goes earlier
    // (a test's) must not leave its entry behind.
    ~PersistanceRegister() override
    {
        if (registered_)
            Unregister(TypeId, this);
    }
    PersistanceRegister(const PersistanceRegister&) = delete;
    PersistanceRegister& operator=(const PersistanceRegister&) = delete;
    PersistentObject* Create() const override { return new T(); }
    // False when another class held the id first.
    bool isRegistered() const { return registered_; }

private:
    bool registered_ = false;
};

// The object of that id when it is a T; null when the id is unknown or names
// a class of the other side (an id read from a file is outside input).
template <class T> std::unique_ptr<T> createPersistentObject(int32_t typeId)
{
    auto object = PersistanceRegister_base::CreateObject(typeId);
    if (auto* typed = dynamic_cast<T*>(object.get()))
    {
        object.release();
        return std::unique_ptr<T>(typed);
    }
    return nullptr;
}
