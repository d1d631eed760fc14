/*
 * Serves a module type whose code sits in a plug-in library, loading that library only when an
 * object or its factory is first needed. createInstance, createDspModule and getFactory all pass
 * through ensureLoaded, which loads under a mutex and, for a shell plug-in with an empty
 * description, reads one from the library's own factory. That text goes through scanXml into this
 * same record, so a shell type's pins and parameters may be there only after ensureLoaded has
 * succeeded.
 */
#include "moduledb/Module_Info3.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "interfaces/PluginInterfaces.h"
#include "moduledb/EngineHooks.h"
#include "moduledb/MessageSink.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/ModuleXml.h"
#include "moduledb/MpString.h"
#include "moduledb/PluginPtr.h"

#include <tinyxml2.h>

#include <iostream>
#include <utility>

Module_Info3::Module_Info3(std::wstring libraryPath, std::wstring fallbackCategory, std::wstring fallbackBundlePath)
    : library_(std::move(libraryPath)), bundlePath_(std::move(fallbackBundlePath)),
      fallbackCategory_(std::move(fallbackCategory))
{
    setCategory(fallbackCategory_);
}

void Module_Info3::scanXml(const tinyxml2::XMLElement* plugin)
{
    if (const char* bundle = plugin->Attribute("macWbmBundlePath"))
        bundlePath_ = utf8ToWide(bundle);
    Module_Info3_base::scanXml(plugin);
    // A category still empty after reading falls back to the constructor's, so a type found in a
    // sub-folder keeps that grouping.
    if (getCategory().empty())
        setCategory(fallbackCategory_);
}

int Module_Info3::getClassType() const
{
    return 0;
}

std::wstring Module_Info3::getFilename() const
{
    return library_.getPath();
}

gmpi::IMpUnknown* Module_Info3::getFactory()
{
    if (!ensureLoaded())
        return nullptr;
    return library_.makeFactory();
}

bool Module_Info3::ensureLoaded()
{
    // Known failures are answered before the lock, without touching the library.
    if (descriptionMismatch || shellDescriptionFailed_)
        return false;
    std::lock_guard lock(loadMutex_);
    // A thread that waited here while another's description read failed finds the library loaded,
    // so the flag is tested again.
    if (library_.isLoaded())
        return !shellDescriptionFailed_;
    library_.load();
    if (!library_.isLoaded())
        return false;
    if (!isShellPlugin() || !isDescriptionEmpty())
        return true;
    if (readShellDescription())
        return true;
    // Reporting success next time would hand out a type without pins.
    shellDescriptionFailed_ = true;
    return false;
}

bool Module_Info3::readShellDescription()
{
    // Runs with loadMutex_ held: getFactory would re-enter ensureLoaded and lock the same
    // non-recursive mutex, so the library is asked directly.
    gmpi_sdk::PluginPtr<gmpi::IMpUnknown> factory(library_.makeFactory());
    auto source = gmpi_sdk::queryPluginInterface<gmpi::IModuleDescriptionSource>(factory.get(),
                                                                                 gmpi::iid::IModuleDescriptionSource);
    if (!source)
        return false;
    gmpi_sdk::MpString xml;
    if (source->getPluginDescription(toUtf16(getId()).c_str(), &xml) != gmpi::result::ok)
        return false;
    tinyxml2::XMLDocument document;
    if (!parseModuleXml(document, xml.str().c_str()))
        return false;
    const auto* plugin = firstPluginElement(document);
    // Every check stands before the first change, so a failed read leaves the record as it was.
    if (!plugin || utf8ToWide(plugin->Attribute("id")) != getId())
        return false;
    hasAudioSection = false;
    hasGuiSection = false;
    scanXml(plugin);
    return true;
}

void* Module_Info3::createInstance(int subType, bool quiet)
{
    gmpi_sdk::PluginPtr<gmpi::IMpUnknown> factory(getFactory());
    if (!factory)
        return nullptr;
    // The wide interface is tried first; if it is absent or refuses, the UTF-8 one is tried with a
    // fresh pointer.
    if (auto wide =
            gmpi_sdk::queryPluginInterface<gmpi::IModuleFactoryWide>(factory.get(), gmpi::iid::IModuleFactoryWide))
    {
        void* object = nullptr;
        if (wide->createInstance(toUtf16(getId()).c_str(), subType, &object) == gmpi::result::ok)
            return object;
    }
    if (auto utf8 =
            gmpi_sdk::queryPluginInterface<gmpi::IModuleFactoryUtf8>(factory.get(), gmpi::iid::IModuleFactoryUtf8))
    {
        void* object = nullptr;
        if (utf8->createInstance(wideToUtf8(getId()).c_str(), subType, &object) == gmpi::result::ok)
            return object;
    }
    if (!quiet)
        MessageSink::show(L"Fail to instansiate module class (" + getId() +
                              L"). check RegisterPlugin() matches XML file module id",
                          messagetype::error);
    return nullptr;
}

ug_base* Module_Info3::createDspModule()
{
    if (!ensureLoaded() || !hasDsp)
        return nullptr;
    gmpi_sdk::PluginPtr<gmpi::IMpUnknown> factory(library_.makeFactory());
    if (!factory)
    {
        std::cout << "Couldn't get a pointer to plugin's factory function\n";
        return nullptr;
    }
    // Which host module carries the object is the engine's business.
    const auto host = engineHooks().hostPluginFactory;
    // The hook gets the factory, not a finished object as in the base class.
    return host ? host(*this, factory.get()) : nullptr;
}

int Module_Info3::getSdkVersion() const
{
    // Either extension is enough: library a.wbm in bundle b.gmpi gives 3.
    return getFileExtensionLower(getLibraryPath()) == L"gmpi" || getFileExtensionLower(bundlePath_) == L"gmpi" ? 3 : 2;
}

bool Module_Info3::isPluginFile() const
{
    return true;
}

bool Module_Info3::isDescriptionEmpty() const
{
    // Controller pins do not count: a shell type holding only those still has its description
    // fetched.
    return getGuiPins().empty() && getDspPins().empty() && getParameters().empty();
}
