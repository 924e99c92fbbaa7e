#pragma once
// The TLS directory: its fields, and the callbacks that run before the entry point.

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"

namespace vellumark {

class FieldGrid;
class ListingView;

class Tfrm_TLS : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_TLS(ImageBuffer& mem, MessageSink& sink);

    // Edit_StartAddressOfRawData ... Edit_Characteristics, with their captions.
    FieldGrid* Fields;
    // One line per callback: "VA  RVA  section".
    ListingView* Memo1;

protected:
    void FormShow() override;

private:
    ImageBuffer& m_mem;
};

} // namespace vellumark
