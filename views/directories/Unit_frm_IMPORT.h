#pragma once
// The import table view: the imported modules, the descriptor of the module
// picked, and its function list.

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;

namespace vellumark {

class ListingView;

class Tfrm_IMPORT : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_IMPORT(ImageBuffer& mem, MessageSink& sink);

    void ComboBoxEx1Select(int index);
    void Button1Click();

    QFrame* Panel1;
    QComboBox* ComboBoxEx1;
    QLineEdit* Edit_OriginalFirstThunk;
    QLineEdit* Edit_TimeDateStamp;
    QPushButton* Button1;
    QLineEdit* Edit_ForwarderChain;
    QLineEdit* Edit_Name;
    QLineEdit* Edit_FirstThunk;
    ListingView* Memo1;

protected:
    void FormShow() override;

private:
    // Descriptor `index` as the buffer holds it now; messages go to sink.
    void showDescriptor(int index, MessageSink& sink);

    ImageBuffer& m_mem;
};

} // namespace vellumark
