#pragma once
// The CLR runtime header view: IMAGE_COR20_HEADER's fields and the metadata
// root with its stream headers.

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"

namespace vellumark {

class FieldGrid;
class ListingView;

class Tfrm_COM_DESCRIPTOR : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_COM_DESCRIPTOR(ImageBuffer& mem, MessageSink& sink);

    // The 19 fields, Edit_cb to Edit_ManagedNativeHeaderSize in file order.
    FieldGrid* Fields;
    ListingView* Memo1;

protected:
    void FormShow() override;

private:
    ImageBuffer& m_mem;
};

} // namespace vellumark
