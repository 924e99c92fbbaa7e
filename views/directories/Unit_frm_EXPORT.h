#pragma once
// The export table view: the export directory's fields, the module's name and
// one line per exported function slot.

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"

class QFrame;
class QLineEdit;
class QPushButton;

namespace vellumark {

class ListingView;

class Tfrm_EXPORT : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_EXPORT(ImageBuffer& mem, MessageSink& sink);

    void Button1Click();

    QFrame* Panel1;
    QFrame* Panel2;
    QLineEdit* LabeledEdit_Characteristics;
    QLineEdit* LabeledEdit_TimeDateStamp;
    QLineEdit* LabeledEdit_MajorVersion;
    QLineEdit* LabeledEdit_MinorVersion;
    QLineEdit* LabeledEdit_Name;
    QLineEdit* LabeledEdit_DllName;
    QLineEdit* LabeledEdit_Base;
    QLineEdit* LabeledEdit_NumberOfFunctions;
    QLineEdit* LabeledEdit_NumberOfNames;
    QLineEdit* LabeledEdit_AddressOfFunctions;
    QLineEdit* LabeledEdit_AddressOfNames;
    QLineEdit* LabeledEdit_AddressOfNameOrdinals;
    QPushButton* Button1;
    ListingView* Memo1;

protected:
    void FormShow() override;

private:
    ImageBuffer& m_mem;
};

} // namespace vellumark
