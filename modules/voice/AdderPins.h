#pragma once
// The pins of the summing modules ("Float Adder2" and the voice helpers built on it): the output
// first, then one adder input that takes any number of wires.

class InterfaceObjectArray;

void listAdderPins(InterfaceObjectArray& pins);
