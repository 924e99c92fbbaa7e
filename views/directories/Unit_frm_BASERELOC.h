#pragma once
// The base relocation table, block by block, one line per entry.

#include <memory>

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"

namespace vellumark {

class ListingView;
class RelocLines;

class Tfrm_BASERELOC : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_BASERELOC(ImageBuffer& mem, MessageSink& sink);

    // Editable: the user may type into it; nothing typed is used or kept.
    ListingView* Memo1;

protected:
    void FormShow() override;
    // Opens at the screen's top-left corner, not centred.
    void placeOnScreen() override;

private:
    ImageBuffer& m_mem;
    // The lines shown, for the structure of a row.
    std::shared_ptr<const RelocLines> m_lines;
};

} // namespace vellumark
