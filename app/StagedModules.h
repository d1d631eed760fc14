#pragma once
// Module plug-in files that could not be replaced while loaded wait in a
// staging folder; the application moves them into place at start-up and
// whenever the staging-folder monitor reports a change. Main thread only.

#include <string>
#include <vector>

class CWirebenchAppBase;

// <program folder>/Wirebench/modules-staged
std::wstring GetStagedModulesFolder();

// The folder, exactly one separator, and the name (one leading separator of the name dropped).
std::wstring JoinStagedPath(const std::wstring& folder, const std::wstring& fileName);

// File names (no folder) of the regular files directly in the folder whose
// extension is exactly ".wbm" or ".gmpi"; empty when the folder cannot be read.
std::vector<std::wstring> listStagedModuleFiles(const std::wstring& folder);

// Moves every staged file over the installed file of the same name (in that
// file's own folder) or into the user's module folder, and loads it again.
// The staging folder is listed from its descriptor and each file opened once
// from it; the new file is written beside the old one as an entry of the module
// folder held open (a link at its name is replaced) and renamed over it, so a
// library that is still mapped is never overwritten in place. The staged file
// is removed only while it is still the file that was opened. A new file is
// scanned from the folder it was put in (the user's module folder, scanned
// from then on); a replaced one becomes its types' library and is loaded again. A file that
// cannot be installed stays staged and is reported. Nothing is moved while a
// deterministic run is set up, nor while an engine runs (the application's
// staged-modules flag is then raised again, so a later tick installs them).
// Returns the number of files installed.
int InstallStagedModules(CWirebenchAppBase& application, const std::wstring& stagingFolder);
