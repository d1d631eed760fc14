#pragma once
// Every verb the executor dispatches on: one function each.

struct VerbCall;

// Editing (EditingVerbs.cpp).
bool verbAddModule(const VerbCall& call);
bool verbConnect(const VerbCall& call); // "connect" and "patch-cable"
bool verbSelect(const VerbCall& call);
bool verbDeselectAll(const VerbCall& call);
bool verbSetPin(const VerbCall& call);
bool verbDelete(const VerbCall& call);
bool verbContainerise(const VerbCall& call);

// Documents, files and output (DocumentVerbs.cpp).
bool verbLoad(const VerbCall& call);
bool verbNew(const VerbCall& call);
bool verbSaveAs(const VerbCall& call);
bool verbExportPlugin(const VerbCall& call);
bool verbListModules(const VerbCall& call);
bool verbDump(const VerbCall& call);
bool verbScreenshot(const VerbCall& call);
bool verbScript(const VerbCall& call);

// Rendering (RenderVerbs.cpp).
bool verbRenderAudio(const VerbCall& call);
bool verbAutorender(const VerbCall& call);
