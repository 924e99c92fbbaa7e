#pragma once
// Decodes one section's Characteristics into the format's named flags.

#include <cstdint>
#include <vector>

#include "widgets/FormWindow.h"

class QFrame;
class QListWidget;

namespace vellumark {

// Rows of the check list that a Characteristics value marks, ascending: the
// set flag bits, and one alignment row when bits 20-23 hold 1 to 14.
std::vector<int> sectionCharaRows(std::uint32_t dd);

class TFrm_Section_Chara : public FormWindow {
    Q_OBJECT
public:
    explicit TFrm_Section_Chara(MessageSink& sink);

    // The value to decode; the opener sets it before showing the dialog.
    std::uint32_t dd = 0;

    QFrame* Panel1;
    QListWidget* CheckListBox1;

protected:
    void FormShow() override;
};

} // namespace vellumark
