#pragma once
// The load configuration directory: its fields, then the SafeSEH handler
// table and the Control Flow Guard function table.

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"

class QTreeWidget;

namespace vellumark {

class ListingView;

class Tfrm_LOAD_CONFIG : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_LOAD_CONFIG(ImageBuffer& mem, MessageSink& sink);

    // "字段", "值", "说明": one row per field present in the file.
    QTreeWidget* ListView1;
    // What could not be read, then the two tables.
    ListingView* Memo1;

protected:
    void FormShow() override;

private:
    ImageBuffer& m_mem;
};

} // namespace vellumark
