#pragma once
// The data directory view: VirtualAddress and Size of the first fifteen
// entries, and the buttons that open the export, import, base relocation and
// certificate views.

#include <QList>

#include "core/ByteView.h"
#include "widgets/FormWindow.h"

class QLineEdit;
class QPushButton;

namespace vellumark {

class Tfrm_DIRCTORY : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_DIRCTORY(ImageBuffer& mem, MessageSink& sink);

    void Btn_EXPORTClick();
    void Btn_IMPORTClick();
    void Btn_BASERELOCClick();
    void Btn_SECURITYClick();

    QPushButton* Btn_EXPORT = nullptr;
    QPushButton* Btn_IMPORT = nullptr;
    QPushButton* Btn_BASERELOC = nullptr;
    QPushButton* Btn_SECURITY = nullptr;

protected:
    void FormShow() override;

private:
    template <class View>
    void pressed(int entry);

    ImageBuffer& m_mem;
    // Per row of the row table: the VirtualAddress and Size edits.
    QList<QLineEdit*> m_addressEdits;
    QList<QLineEdit*> m_sizeEdits;
};

} // namespace vellumark
