#include "engine/ug_adder2.h"

#include "engine/UPlug.h"

void ug_adder2::ConnectInput(UPlug* from)
{
    UPlug* input = plugs.empty() ? nullptr : plugs.back();
    if (!input || input->direction != DR_IN)
        return;
    if (!input->connections.empty())
    {
        input = new UPlug(this, *input);
        AddPlug(input);
        input->CreateBuffer();
    }
    Connect(from, input);
}
