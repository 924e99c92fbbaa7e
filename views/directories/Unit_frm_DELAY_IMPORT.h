#pragma once
// The delay-load import view: the delay-loaded modules, the descriptor of
// the module picked, and its function list.

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"

class QComboBox;
class QLabel;

namespace vellumark {

class FieldGrid;
class ListingView;

class Tfrm_DELAY_IMPORT : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_DELAY_IMPORT(ImageBuffer& mem, MessageSink& sink);

    void ComboBoxEx1Select(int index);

    QComboBox* ComboBoxEx1;
    // Edit_Attributes ... Edit_TimeDateStamp, in the descriptor's order.
    FieldGrid* Fields;
    // What could not be read, and how the fields were read.
    QLabel* Label_Notes;
    ListingView* Memo1;

protected:
    void FormShow() override;

private:
    // Descriptor `index` as the buffer holds it now.
    void showDescriptor(int index);

    ImageBuffer& m_mem;
    QString m_listNotes;
};

} // namespace vellumark
