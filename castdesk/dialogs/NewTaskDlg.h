// What the three new-task dialogs do alike: the build steps, the white client
// area, the publish and cancel buttons, the busy second after a press, the
// empty-field hints and the request they send.
#pragma once
#include <QString>
#include <QTimer>
#include <initializer_list>
#include <new>

#include "customdialog.h"

// For the dialogs' own parts too.
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class CSkinButton;
class TextLabel;

class CNewTaskDlg : public CustomDialog {
    Q_OBJECT

public:
    explicit CNewTaskDlg(QWidget* parent = nullptr);

    // Builds the dialog; on a failed step everything made so far is released.
    bool Init();

    bool InitBkgs() override;

signals:
    void SigPublic(int iType, int iProtocolType, QString strTaskName, QString strFileName, QString strUrlTail);

protected:
    virtual bool InitCtrl() = 0;
    virtual bool InitLayout() = 0;
    virtual bool InitConnect() = 0;
    virtual void UnInit() = 0;

    template <typename T>
    static bool Make(T*& part) {
        part = new (std::nothrow) T(nullptr);
        return part != nullptr;
    }
    template <typename T>
    static bool MakeLayout(T*& part) {
        part = new (std::nothrow) T();
        return part != nullptr;
    }
    // Deletes the parts in the order given.
    template <typename... T>
    static void Release(T*&... parts) {
        ((delete parts, parts = nullptr), ...);
    }

    // Captions and skins of the two buttons; the title's minimise and
    // maximise buttons hidden.
    void SetupTaskButtons(CSkinButton* publish, CSkinButton* cancel);
    // The two buttons in place of the base's in the bottom row.
    void PlaceTaskButtons(CSkinButton* publish, CSkinButton* cancel);
    // Cancel and the busy timer; the dialog connects the rest.
    bool ConnectTaskParts(CSkinButton* cancel);

    // A new stream-name tail for the next task.
    void NewUrlTail();
    // The address the task will be published under, for the protocol index.
    void ShowAddress(QLabel* url, int index, const char* rtspPath);
    // Empty fields (`source` may be null), the address for the chosen
    // protocol and the next default name.
    void ShowNewTask(QLineEdit* name, QLineEdit* source, int protocolIndex, QLabel* url, const char* rtspPath,
                     const char* key, const char* defaultText);

    // False while a press is being handled (the second after it).
    bool BeginPublish();
    // True, with the hint shown for three seconds, when the field is empty.
    bool MissingField(QLineEdit* field, TextLabel* hint, const char* key, const char* defaultText);
    // Counts the task, sends the request and closes the dialog.
    void Publish(int type, int protocolIndex, const QString& name, const QString& file);

    // The form of a name and a source: a new tail, empty fields, the
    // address and the next default name before each showing...
    void PrepareForm(QLineEdit* name, QLineEdit* source, QComboBox* protocol, QLabel* url, const char* rtspPath,
                     const char* key, const char* defaultText);
    // ...and a press of publish: both fields filled, the request sent.
    void PublishForm(int type, QLineEdit* name, TextLabel* nameHint, QLineEdit* source, TextLabel* sourceHint,
                     const char* sourceKey, const char* sourceText, QComboBox* protocol);
    // ...laid out with each field's hint in a line under it, the protocol
    // and the address below; `gap` is what is left of a row gap beside a hint.
    void StackForm(QVBoxLayout* client, QHBoxLayout* name, QHBoxLayout* nameHint, QHBoxLayout* source,
                   QHBoxLayout* sourceHint, QHBoxLayout* protocol, QHBoxLayout* url, int gap);
    // The hints' three seconds are over.
    static void ClearHints(std::initializer_list<QLabel*> hints);

    QString m_strUrlTail;
    int m_iTaskIndex = 1;
    bool m_bBusy = false;
    QTimer m_timerHint;
    QTimer m_timerExist;

protected slots:
    void OnCancel();
    void OnExistTimer();
};
