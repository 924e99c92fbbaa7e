#pragma once
// The Rich header: where "DanS" starts, the XOR key, whether the linker's
// checksum still matches, and the tools that built the image.

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"

class QLabel;
class QLineEdit;
class QTreeView;

namespace vellumark {

class RichEntriesModel;

class Tfrm_RICH : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_RICH(ImageBuffer& mem, MessageSink& sink);

    // Opens the window over the file loaded now, or says "没有Rich头信息"
    // through the sink when it has no Rich header.
    static void open(ImageBuffer& mem, MessageSink& sink);

    QLineEdit* Edit_Offset;
    QLineEdit* Edit_Key;
    QLineEdit* Edit_Checksum;
    QLabel* Label_Checksum;
    // One row per entry: index, comp.id, product, build, count, names.
    QTreeView* ListView1;
    QLabel* Label_Notes;

protected:
    void FormShow() override;

private:
    ImageBuffer& m_mem;
    RichEntriesModel* m_entries;
};

} // namespace vellumark
