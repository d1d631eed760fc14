/*
 * Passes a view refresh on to the application, if one is set, and returns false either way.
 */
#include "document/WirebenchDoc.h"

#include "document/ApplicationBase.h"

bool WirebenchDoc::UpdateViews()
{
    if (application_)
        application_->UpdateViews();
    return false;
}
