// The state record a task thread sends to the main window and the task table
// through queued signals.
#pragma once
#include <QMetaType>

enum EPublishState {
    PUBLISH_SUCCESS = 0, // publishing
    PUBLISH_FAIL = 1,
    PUBLISH_PAUSE = 2, // paused, or ended when remove is set
};

struct STTASKINFO {
    int iState = 0;
    int iTaskId = 0;
    bool bRemove = false; // only in the last record of a task being deleted
};
Q_DECLARE_METATYPE(STTASKINFO)

// Registers the record under the name "STTASKINFO" (once; later calls return
// the same id).
int RegisterTaskInfoType();
