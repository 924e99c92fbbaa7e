#pragma once
// What an analyst copies first: the file's digests, imphash, Authenticode
// digests, rich hash, ssdeep and TLSH, the image checksum, the overlay, and
// the entropy of each region with a graph over the whole file. The values
// are computed on two threads and appear as they are ready.

#include <QString>
#include <memory>

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"
#include "widgets/Worker.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeView;

namespace vellumark {

class EntropyGraph;
class RegionsModel;

class Tfrm_FILEINFO : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_FILEINFO(ImageBuffer& mem, MessageSink& sink);

    QLineEdit* Edit_MD5;
    QLineEdit* Edit_SHA1;
    QLineEdit* Edit_SHA256;
    QLineEdit* Edit_SHA512;
    QLineEdit* Edit_Imphash;
    QLineEdit* Edit_Authentihash_SHA1;
    QLineEdit* Edit_Authentihash_SHA256;
    QLineEdit* Edit_RichHash;
    QLineEdit* Edit_Ssdeep;
    QLineEdit* Edit_Tlsh;
    QLineEdit* Edit_CheckSum_Stored;
    QLineEdit* Edit_CheckSum_Computed;
    QLabel* Label_CheckSum;
    QLineEdit* Edit_OverlayOffset;
    QLineEdit* Edit_OverlaySize;
    QLineEdit* Edit_OverlayEntropy;
    QLineEdit* Edit_OverlaySHA256;
    QLabel* Label_OverlayCertificate;
    QPushButton* Btn_Rich;
    // One row per region: headers, each section, the overlay.
    QTreeView* ListView_Regions;
    EntropyGraph* Image_Entropy;
    QLabel* Label_Status;
    QProgressBar* ProgressBar1;
    QPushButton* Btn_CopyAll;
    QLabel* Label_Notes;

    // Every value as "name: value" lines, as 复制全部 copies them.
    QString allText() const;
    // Both threads have ended and everything they found is shown.
    bool finished() const { return m_running == 0; }
    // Waits for both threads and shows what they found; for callers that
    // cannot run an event loop until then.
    void waitUntilFinished();

    void Btn_CopyAllClick();
    void Btn_RichClick();
    void Image_EntropyClick(std::uint64_t offset);

protected:
    void FormShow() override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Facts;
    void showImageFacts(const Facts& facts);
    void addNote(const QString& note);
    void workerEnded();
    void showProgress();

    ImageBuffer& m_mem;
    RegionsModel* m_regions;
    QStringList m_notes;
    int m_running = 0;
    int m_percent[2] = {0, 0};
    // Last, so that they stop first when the window goes: the digests,
    // checksum and TLSH on one; the regions, Authenticode and ssdeep on the other.
    Worker m_worker;
    Worker m_secondWorker;
};

} // namespace vellumark
