/*
 * Reads back what was pushed to an in-memory queue and builds the document, containers and module
 * types that parameter tests run on. The fixture ties an application and a document to each other
 * both ways before it creates the new document, then unties them in the destructor. Modules are
 * added below the master container unless a test names another one.
 */
#include "ParameterTestSupport.h"

#include "document/DocObFactory.h"
#include "moduledb/Module_Info.h"

#include <gtest/gtest.h>

namespace paramtest
{
std::vector<Message> messagesOf(const MemoryQueue& queue)
{
    std::vector<Message> messages;
    size_t at = 0;
    // Each message is a 12-byte header (handle, id, payload length) followed by its payload, so 4
    // payload bytes take 16. Bytes pushed after the last publish are not looked at.
    while (at + 12 <= queue.published)
    {
        int32_t header[3];
        std::memcpy(header, queue.bytes.data() + at, 12);
        at += 12;
        if (header[2] < 0 || at + static_cast<size_t>(header[2]) > queue.published)
        {
            ADD_FAILURE() << "a message runs past what was published";
            break;
        }
        messages.push_back({header[0], header[1], queue.bytes.substr(at, static_cast<size_t>(header[2]))});
        at += static_cast<size_t>(header[2]);
    }
    return messages;
}

ParameterFixture::ParameterFixture(std::unique_ptr<EngineApplication> made)
    : ownedApplication(std::move(made)), application(*ownedApplication), document(std::make_unique<WirebenchDoc>())
{
    doctest::realType(L"IO Mod");
    application.document = document.get();
    document->SetApplication(&application);
    if (!document->NewDocument())
        ADD_FAILURE() << "the module database has no Container type";
}

ParameterFixture::~ParameterFixture()
{
    // The application must stop pointing at the document before it is destroyed, and must itself
    // outlive it.
    application.document = nullptr;
    document.reset();
}

CPatchManager& ParameterFixture::manager() const
{
    auto* manager = dynamic_cast<CPatchManager*>(master()->GetOwnPatchManager());
    if (!manager)
        throw std::logic_error("the master container has no patch manager");
    return *manager;
}

CUG* ParameterFixture::add(Module_Info* type, CContainer* into)
{
    auto* module = dynamic_cast<CUG*>(createDocOb(type));
    (into ? into : master())->AdoptChild(module);
    return module;
}

CContainer* ParameterFixture::addContainer(CContainer* into)
{
    return dynamic_cast<CContainer*>(add(doctest::realType(L"Container"), into));
}

Module_Info* parameterType(const std::wstring& id, const std::vector<ParameterSpec>& parameters)
{
    Module_Info* type = doctest::testType(id, 0x100, {}, {{L"Out", 1, 6}});
    // A type that already has parameters is returned unchanged, so a different set of specs needs
    // a different id.
    if (type->getParameters().empty())
        for (const ParameterSpec& spec : parameters)
        {
            ParameterDescription* d = type->getOrCreateParameter(spec.id);
            d->name = spec.name;
            d->datatype = spec.datatype;
            d->defaultText = spec.defaultText;
            d->flags = spec.flags;
            d->metadata = spec.metadata;
        }
    return type;
}
} // namespace paramtest
