/*
 * Hands each tick to CWirebenchAppBase::OnTimer and returns its answer.
 */
#include "app/AppTimerHelper.h"

#include "app/CWirebenchAppBase.h"

bool AppTimerHelper::onTimer()
{
    return application_.OnTimer();
}
