/*
 * Keeps the id from Qt's type registration in a function-local static.
 */
#include "TaskInfo.h"

int RegisterTaskInfoType()
{
    static const int id = qRegisterMetaType<STTASKINFO>("STTASKINFO");
    return id;
}
