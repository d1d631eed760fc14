#pragma once
// The typed kin of "Fixed Values": any number of outputs of one datatype (text, float, int or
// bool), each holding a value set in the document.

#include "core/PinDatatype.h"
#include "engine/ug_base.h"

class ug_fixed_values_base : public ug_base
{
public:
    explicit ug_fixed_values_base(PinDatatype datatype);
    ug_base* Clone() override;                          // [build thread]
    void ListPins(InterfaceObjectArray& pins) override; // [any thread]
    int32_t Open() override;                            // [audio thread]
    void CreateAudioBuffers() override;                 // [build thread] storage for every output

private:
    PinDatatype valueDatatype;
};

class ug_fixed_values_text : public ug_fixed_values_base
{
public:
    ug_fixed_values_text() : ug_fixed_values_base(DT_TEXT) {}
    static ug_base* CreateInstance() { return new ug_fixed_values_text(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                 // [build thread]
};

class ug_fixed_values_float : public ug_fixed_values_base
{
public:
    ug_fixed_values_float() : ug_fixed_values_base(DT_FLOAT) {}
    static ug_base* CreateInstance() { return new ug_fixed_values_float(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                  // [build thread]
};

class ug_fixed_values_int : public ug_fixed_values_base
{
public:
    ug_fixed_values_int() : ug_fixed_values_base(DT_INT) {}
    static ug_base* CreateInstance() { return new ug_fixed_values_int(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                // [build thread]
};

class ug_fixed_values_bool : public ug_fixed_values_base
{
public:
    ug_fixed_values_bool() : ug_fixed_values_base(DT_BOOL) {}
    static ug_base* CreateInstance() { return new ug_fixed_values_bool(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                 // [build thread]
};
