#pragma once
// The NT headers view: signature, file header and optional header (PE32 or
// PE32+ by the platform tag) in one scrolling window.

#include <QList>

#include "widgets/FormWindow.h"
#include "core/image/ByteView.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace vellumark {

class TFrm_PE : public FormWindow {
    Q_OBJECT
public:
    explicit TFrm_PE(ImageBuffer& mem, MessageSink& sink);

    void Btn_MachineClick();
    void Btn_TimeClick();
    void Btn_CharaClick();
    void Btn_MagicClick();
    void Btn_SubsystemClick();
    void Btn_DllCharacteristicsClick();
    void ScrollBox3MouseWheelDown();
    void ScrollBox3MouseWheelUp();

    QScrollArea* ScrollBox3;
    QFrame* Panel1;
    QFrame* Panel2;
    QFrame* Panel3;
    QLabel* Label_File;
    QLabel* Label_OPTIONAL;
    QLineEdit* Edit_Signature;
    QLineEdit* Edit_TimeDateStamp = nullptr;
    QLineEdit* Edit1;
    QPushButton* Btn_Machine = nullptr;
    QPushButton* Btn_Time = nullptr;
    QPushButton* Btn_Chara = nullptr;
    QPushButton* Btn_Magic = nullptr;
    QPushButton* Btn_Subsystem = nullptr;
    QPushButton* Btn_DllCharacteristics = nullptr;

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ImageBuffer& m_mem;
    // One edit per row of the file header and optional header tables, in their order.
    QList<QLineEdit*> m_fileEdits;
    QList<QLineEdit*> m_optionalEdits;
};

} // namespace vellumark
