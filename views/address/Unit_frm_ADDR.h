#pragma once
// The address calculator: VA, RVA and file offset converted into one another,
// with the section that holds the place and the bytes of the file there.

#include <cstdint>
#include <optional>

#include "widgets/FormWindow.h"
#include "core/image/ByteView.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vellumark {

struct CalcResult;

class TFrm_Addr : public FormWindow {
    Q_OBJECT
public:
    explicit TFrm_Addr(ImageBuffer& mem, MessageSink& sink);

    // Each converts from its address and writes the five edits; when no section
    // holds the address it shows "物理地址超出范围" and changes nothing.
    void VAToFOffset(std::uint64_t Va);
    void RVAToFOffset(std::uint32_t RVA);
    void FOffsetTORVA(std::uint32_t Offset);

    QLabel* Label1;
    QLineEdit* LabeledEdit_VA;
    QLineEdit* LabeledEdit_RVA;
    QLineEdit* LabeledEdit_Offset;
    QLineEdit* LabeledEdit1;
    QLineEdit* LabeledEdit2;
    QPushButton* Btn_VA;
    QPushButton* Btn_RVA;
    QPushButton* Btn_Offset;

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Btn_VAClick();
    void Btn_RVAClick();
    void Btn_OffsetClick();
    // Each returns true when the key is discarded.
    bool LabeledEdit_VAKeyPress(const QKeyEvent& key);
    bool LabeledEdit_RVAKeyPress(const QKeyEvent& key);
    bool LabeledEdit_OffsetKeyPress(const QKeyEvent& key);

    std::optional<std::uint64_t> enteredValue(const QLineEdit* edit);
    void showResult(const std::optional<CalcResult>& result);

    ImageBuffer& m_mem;
};

} // namespace vellumark
