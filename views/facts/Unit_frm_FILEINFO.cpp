/*
 * Computes a file's hashes, checksum, overlay facts and per-region entropy on two workers and
 * shows each figure as soon as it is ready. FormShow() takes one layout of the image, which both
 * jobs read; they touch the widgets only through functions handed to deliver(). The kFields table
 * ties each value to its edit, and the constructor, FormShow(), workerEnded() and allText() all
 * walk it. Explanations for absent values gather in m_notes. When the second of the two jobs has
 * ended, workerEnded() hides the progress bar and settles the edits left empty.
 */
#include "views/facts/Unit_frm_FILEINFO.h"

#include <QAbstractTableModel>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHash>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/analysis/CheckSum.h"
#include "core/analysis/Entropy.h"
#include "core/analysis/FileRegions.h"
#include "core/analysis/Imphash.h"
#include "core/analysis/Overlay.h"
#include "core/analysis/RichHeader.h"
#include "core/image/ImageLayout.h"
#include "digests/FileDigests.h"
#include "digests/FuzzyHashes.h"
#include "digests/ImageDigests.h"
#include "views/facts/EntropyGraph.h"
#include "views/facts/Unit_frm_RICH.h"
#include "widgets/UiCommon.h"
#include "widgets/ViewRequests.h"

namespace vellumark {

namespace {

// Our choice: a few hundred points draw a smooth curve at any window width
// and keep the one-pass map's running totals at 1 MiB.
constexpr std::size_t kGraphPoints = 512;

// One value: its edit, the field's name (what "复制全部" writes before the
// value), what it is, and its caption when it stands beside another value
// (otherwise "name  (what)").
struct Field {
    // A pointer to member, so that one static table serves every window; this->*f.edit yields the
    // edit of the window at hand.
    QLineEdit* Tfrm_FILEINFO::*edit;
    const char* objectName;
    const char* name;
    const char* what;
    const char* shortCaption = nullptr;
};

// allText() writes the values in this order. The grid and the tab order are laid out by hand in
// the constructor, so a new row here also needs a place in both.
const Field kFields[] = {
    {&Tfrm_FILEINFO::Edit_MD5, "Edit_MD5", "MD5", "整个文件"},
    {&Tfrm_FILEINFO::Edit_SHA1, "Edit_SHA1", "SHA-1", "整个文件"},
    {&Tfrm_FILEINFO::Edit_SHA256, "Edit_SHA256", "SHA-256", "整个文件"},
    {&Tfrm_FILEINFO::Edit_SHA512, "Edit_SHA512", "SHA-512", "整个文件"},
    {&Tfrm_FILEINFO::Edit_Imphash, "Edit_Imphash", "imphash", "导入表哈希"},
    {&Tfrm_FILEINFO::Edit_Authentihash_SHA1, "Edit_Authentihash_SHA1", "Authentihash SHA-1", "Authenticode 摘要"},
    {&Tfrm_FILEINFO::Edit_Authentihash_SHA256, "Edit_Authentihash_SHA256", "Authentihash SHA-256",
     "Authenticode 摘要"},
    {&Tfrm_FILEINFO::Edit_RichHash, "Edit_RichHash", "Rich hash", "Rich头解码字节的 MD5"},
    {&Tfrm_FILEINFO::Edit_Ssdeep, "Edit_Ssdeep", "ssdeep", "模糊哈希"},
    {&Tfrm_FILEINFO::Edit_Tlsh, "Edit_Tlsh", "TLSH", "局部敏感哈希"},
    {&Tfrm_FILEINFO::Edit_CheckSum_Stored, "Edit_CheckSum_Stored", "CheckSum", "存储的校验和"},
    {&Tfrm_FILEINFO::Edit_CheckSum_Computed, "Edit_CheckSum_Computed", "CheckSum (computed)", "计算的校验和", "计算值"},
    {&Tfrm_FILEINFO::Edit_OverlayOffset, "Edit_OverlayOffset", "Overlay", "附加数据的文件偏移"},
    {&Tfrm_FILEINFO::Edit_OverlaySize, "Edit_OverlaySize", "Overlay size", "附加数据的大小", "大小"},
    {&Tfrm_FILEINFO::Edit_OverlayEntropy, "Edit_OverlayEntropy", "Overlay entropy", "附加数据的熵，位/字节", "熵"},
    {&Tfrm_FILEINFO::Edit_OverlaySHA256, "Edit_OverlaySHA256", "Overlay SHA-256", "附加数据的 SHA-256"},
};

// Entropy as the regions list and pefile print it, to 3 decimals.
QString entropyText(double bits)
{
    return QString::number(bits, 'f', 3);
}

QString regionName(const FileRegion& r)
{
    switch (r.kind) {
    case FileRegion::Kind::Headers: return QStringLiteral("（头部）");
    case FileRegion::Kind::Overlay: return QStringLiteral("（附加数据）");
    case FileRegion::Kind::Section: break;
    }
    // Section names map each byte to the character of the same code.
    return QString::fromLatin1(r.name.data(), static_cast<qsizetype>(r.name.size()));
}

// The progress of one pass as a share [from, to) of its thread's work, in per cent.
DigestProgress stage(Worker::Task& task, std::uint64_t from, std::uint64_t to)
{
    // Works in thousandths of a per cent to keep small steps visible. For the range 3 to 50, a
    // pass half done reports 3000 + 23500 = 26500 of 100000. An empty input stays at the range's
    // start, and done beyond total counts as total. The result of task.progress() goes back to the
    // pass, false meaning stop. The task is held by reference, so the function must not outlive
    // the job.
    return [&task, from, to](std::uint64_t done, std::uint64_t total) {
        const std::uint64_t share = total == 0 ? 0 : (to - from) * 1000 * std::min(done, total) / total;
        return task.progress(from * 1000 + share, 100 * 1000);
    };
}

// A value shown from its first character, however long it is.
void setValue(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    edit->setCursorPosition(0);
}

const char* const kRegionColumns[] = {"名称", "文件偏移", "大小", "熵", "MD5", "提示"};

} // namespace

// The regions with their figures as far as they are known; each cell's text
// made when drawn.
class RegionsModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Entropies run parallel to the regions, by row. The digests of the former regions are
    // dropped, since they would otherwise stand beside the wrong rows until setMd5s() brings the
    // new ones.
    void setRegions(std::vector<FileRegion> regions, std::vector<double> entropies)
    {
        beginResetModel();
        m_regions = std::move(regions);
        m_entropies = std::move(entropies);
        m_md5s.clear();
        // Qt counts rows in int, so the size is capped at the largest one.
        m_rows = static_cast<int>(std::min<std::size_t>(m_regions.size(), 0x7FFFFFFF));
        endResetModel();
    }
    void setMd5s(std::vector<std::string> md5s)
    {
        m_md5s = std::move(md5s);
        // Only the MD5 column is redrawn, and selection and scrolling survive, which a reset would
        // lose. With no rows there is no last index to name.
        if (m_rows > 0)
            emit dataChanged(index(0, 4), index(m_rows - 1, 4));
    }
    const std::vector<FileRegion>& regions() const { return m_regions; }

    // A table has no children: below a valid parent there are neither rows nor columns.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(std::size(kRegionColumns));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < static_cast<int>(std::size(kRegionColumns)))
            return QString::fromUtf8(kRegionColumns[section]);
        return QVariant();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return QVariant();
        return cell(static_cast<std::size_t>(index.row()), index.column());
    }
    // Shared by data() and allText(), so that the list and the copied text agree. The row must be
    // below rowCount(); a figure that has not arrived gives an empty string.
    QString cell(std::size_t row, int column) const
    {
        const FileRegion& r = m_regions[row];
        // Without an entropy the hint in column 5 stays blank as well, instead of being judged
        // from a missing figure.
        const bool measured = row < m_entropies.size();
        switch (column) {
        case 0: return regionName(r);
        case 1: return hexText(r.offset, 8);
        case 2: return hexText(r.size, 8);
        case 3: return measured ? entropyText(m_entropies[row]) : QString();
        case 4: return row < m_md5s.size() ? QString::fromStdString(m_md5s[row]) : QString();
        case 5:
            return measured && looksPacked(r, m_entropies[row]) ? QStringLiteral("高熵（可能压缩或加密）") : QString();
        default: return QString();
        }
    }

private:
    std::vector<FileRegion> m_regions;
    std::vector<double> m_entropies;
    std::vector<std::string> m_md5s;
    int m_rows = 0;
};

// What the first thread reads from the headers before it hashes.
struct Tfrm_FILEINFO::Facts {
    std::string imphash;
    std::vector<std::string> imphashNotes;
    std::string richHash;
    // Kept apart from richHash so that showImageFacts() can tell a file with no Rich header from
    // one whose header gives no hash.
    bool richFound = false;
    OverlayFacts overlay;
    bool certificateTable = false;
    // The field's file offset; storedCheckSum is the value read there. Either is empty when it
    // could not be found.
    std::optional<std::uint64_t> checkSumField;
    std::optional<std::uint32_t> storedCheckSum;
    bool knownLayout = false;
};

Tfrm_FILEINFO::Tfrm_FILEINFO(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_FILEINFO"));
    setWindowTitle(QStringLiteral("文件信息"));
    setFont(tahomaFont(11));
    resize(1060, 900);

    const QFont valueFont = monospaceFont(12);
    // Finds the caption of an edit while the grid is filled; needed only inside the constructor.
    QHash<QLineEdit*, QLabel*> captions;
    // Creates the edits and assigns the public members, so the code below can use them by name
    // only after this loop.
    for (const Field& f : kFields) {
        QLineEdit* edit = readOnlyEdit(this, QString::fromLatin1(f.objectName));
        edit->setFont(valueFont);
        edit->setAccessibleDescription(QString::fromLatin1(f.objectName) + QStringLiteral(": ") +
                                       QString::fromUtf8(f.what));
        this->*f.edit = edit;
        // MD5 becomes "MD5  (整个文件)", while the computed checksum, which shares a row with the
        // stored one, gets just "计算值".
        const QString caption = f.shortCaption ? QString::fromUtf8(f.shortCaption)
                                               : QString::fromLatin1(f.name) + QStringLiteral("  (") +
                                                     QString::fromUtf8(f.what) + QLatin1Char(')');
        captions.insert(edit, captionFor(this, caption, edit));
    }
    // The values that share a row: room for 16 hex digits.
    for (QLineEdit* e : {Edit_CheckSum_Stored, Edit_CheckSum_Computed, Edit_OverlayOffset, Edit_OverlaySize,
                         Edit_OverlayEntropy})
        e->setMinimumWidth(QFontMetrics(valueFont).horizontalAdvance(QString(16, QLatin1Char('0'))) + 12);
    Label_CheckSum = valueLabel(this, QStringLiteral("Label_CheckSum"), QStringLiteral("存储的校验和与计算值是否一致"));
    Label_OverlayCertificate =
        valueLabel(this, QStringLiteral("Label_OverlayCertificate"), QStringLiteral("证书表是否位于附加数据中"));
    Btn_Rich = new QPushButton(QStringLiteral("Rich头信息…"), this);
    nameControl(Btn_Rich, QStringLiteral("Btn_Rich"));

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(4);
    int row = 0;
    // Leaves row as it is, so that the caller can put something else on the same line before
    // moving on. The grid has seven columns, and a span of 6 fills all those right of the caption.
    const auto wholeRow = [&](QLineEdit* edit, int span = 6) {
        fields->addWidget(captions.value(edit), row, 0);
        fields->addWidget(edit, row, 1, 1, span);
    };
    for (QLineEdit* e : {Edit_MD5, Edit_SHA1, Edit_SHA256, Edit_SHA512, Edit_Imphash, Edit_Authentihash_SHA1,
                         Edit_Authentihash_SHA256}) {
        wholeRow(e);
        ++row;
    }
    // A span of 5 ends at column 5 and leaves column 6 to the button.
    wholeRow(Edit_RichHash, 5);
    fields->addWidget(Btn_Rich, row++, 6);
    wholeRow(Edit_Ssdeep);
    ++row;
    wholeRow(Edit_Tlsh);
    ++row;
    // The checksum and overlay rows alternate caption and edit, from column 0 on, so that their
    // values line up; what follows the last pair takes the remaining columns.
    fields->addWidget(captions.value(Edit_CheckSum_Stored), row, 0);
    fields->addWidget(Edit_CheckSum_Stored, row, 1);
    fields->addWidget(captions.value(Edit_CheckSum_Computed), row, 2);
    fields->addWidget(Edit_CheckSum_Computed, row, 3);
    fields->addWidget(Label_CheckSum, row++, 4, 1, 3);
    fields->addWidget(captions.value(Edit_OverlayOffset), row, 0);
    fields->addWidget(Edit_OverlayOffset, row, 1);
    fields->addWidget(captions.value(Edit_OverlaySize), row, 2);
    fields->addWidget(Edit_OverlaySize, row, 3);
    fields->addWidget(captions.value(Edit_OverlayEntropy), row, 4);
    fields->addWidget(Edit_OverlayEntropy, row++, 5, 1, 2);
    wholeRow(Edit_OverlaySHA256);
    ++row;
    fields->addWidget(Label_OverlayCertificate, row++, 1, 1, 6);
    // The columns of the edits share the spare width, and the captions between them keep their
    // natural size.
    for (int c : {1, 3, 5})
        fields->setColumnStretch(c, 1);

    m_regions = new RegionsModel(this);
    ListView_Regions = new QTreeView(this);
    nameControl(ListView_Regions, QStringLiteral("ListView_Regions"), QStringLiteral("文件各区域"));
    ListView_Regions->setRootIsDecorated(false);
    ListView_Regions->setItemsExpandable(false);
    ListView_Regions->setUniformRowHeights(true);
    ListView_Regions->setAllColumnsShowFocus(true);
    ListView_Regions->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView_Regions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView_Regions->setModel(m_regions);
    ListView_Regions->header()->setStretchLastSection(true);
    // One width fewer than there are columns: the hint is last and stretches.
    const int regionWidths[] = {110, 90, 90, 60, 270};
    for (int c = 0; c < static_cast<int>(std::size(regionWidths)); ++c)
        ListView_Regions->header()->resizeSection(c, regionWidths[c]);

    Image_Entropy = new EntropyGraph(this);
    Image_Entropy->setObjectName(QStringLiteral("Image_Entropy"));
    Image_Entropy->setAccessibleName(QStringLiteral("熵图"));
    // Gives the empty graph an accessible description saying there is no data yet. It comes after
    // setObjectName() because that text begins with the object name.
    Image_Entropy->setSeries({}, 0);

    Label_Status = valueLabel(this, QStringLiteral("Label_Status"), QStringLiteral("计算状态"));
    ProgressBar1 = new QProgressBar(this);
    nameControl(ProgressBar1, QStringLiteral("ProgressBar1"), QStringLiteral("计算进度"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    Btn_CopyAll = new QPushButton(QStringLiteral("复制全部"), this);
    nameControl(Btn_CopyAll, QStringLiteral("Btn_CopyAll"));
    Label_Notes = notesLabel(this);
    Label_Notes->hide();

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label_Status, 1);
    bottom->addWidget(ProgressBar1, 1);
    bottom->addWidget(Btn_CopyAll);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(fields);
    layout->addWidget(ListView_Regions, 2);
    layout->addWidget(Image_Entropy, 3);
    layout->addLayout(bottom);
    layout->addWidget(Label_Notes);

    // Tab follows the rows, the Rich button beside its hash.
    QWidget* const tabOrder[] = {Edit_MD5,           Edit_SHA1,           Edit_SHA256,
                                 Edit_SHA512,        Edit_Imphash,        Edit_Authentihash_SHA1,
                                 Edit_Authentihash_SHA256, Edit_RichHash, Btn_Rich,
                                 Edit_Ssdeep,        Edit_Tlsh,           Edit_CheckSum_Stored,
                                 Edit_CheckSum_Computed, Edit_OverlayOffset, Edit_OverlaySize,
                                 Edit_OverlayEntropy, Edit_OverlaySHA256, ListView_Regions,
                                 Btn_CopyAll};
    // Each call links one neighbouring pair, so the chain has to be built from front to back.
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);

    connect(Btn_CopyAll, &QPushButton::clicked, this, [this] { guarded([&] { Btn_CopyAllClick(); }); });
    connect(Btn_Rich, &QPushButton::clicked, this, [this] { guarded([&] { Btn_RichClick(); }); });
    connect(Image_Entropy, &EntropyGraph::offsetClicked, this,
            [this](std::uint64_t offset) { guarded([&] { Image_EntropyClick(offset); }); });
    // Our choice: one bar for both threads, at the mean of their shares.
    for (int i = 0; i < 2; ++i) {
        // The signals are connected here, before FormShow() starts either worker, so no progress,
        // failure or end goes unheard. The index is captured by value because the loop variable is
        // gone when the signal comes.
        Worker* w = i == 0 ? &m_worker : &m_secondWorker;
        connect(w, &Worker::progressChanged, this, [this, i](int percent) {
            m_percent[i] = percent;
            showProgress();
        });
        connect(w, &Worker::failed, this, [this](const QString& what) { addNote(QStringLiteral("计算时出错：") + what); });
        connect(w, &Worker::finished, this, &Tfrm_FILEINFO::workerEnded);
    }
}

void Tfrm_FILEINFO::FormShow()
{
    // The bytes as they are now, kept alive by the layout whatever a later load does.
    const std::shared_ptr<const ImageLayout> layout = m_mem.layout();
    // Both jobs are counted before either starts. Counting them one at a time would let a quick
    // first job bring the count to zero and announce the end while the second is still to come.
    m_running = 2;
    Label_Status->setText(QStringLiteral("正在计算…"));
    ProgressBar1->show();
    for (const Field& f : kFields)
        (this->*f.edit)->setPlaceholderText(QStringLiteral("计算中…"));

    // The checksum, the digests of the whole file in one pass, then TLSH.
    m_worker.start([this, layout](Worker::Task& task) {
        const LoaderImage& image = layout->loader();
        const ByteView mem = layout->mem();
        // Shared by the job and two deliveries. It is filled before the first deliver() and only
        // read afterwards, so it needs no lock.
        auto facts = std::make_shared<Facts>();
        facts->knownLayout = image.platform() != Platform::Unknown;
        facts->imphash = imphash(image);
        facts->imphashNotes = imphashText(image).notes;
        facts->richFound = readRichHeader(mem).found;
        facts->richHash = richHash(mem);
        facts->overlay = overlayFacts(image);
        const DataDirectoryEntry cert = image.directory(kSecurityDirectory);
        // Counted as present only when both the address and the size are there and not zero.
        facts->certificateTable = cert.VirtualAddress.value_or(0) != 0 && cert.Size.value_or(0) != 0;
        // The offset is looked up only in an image of a known platform. Without it nothing is
        // stored to compare with, yet the computed sum is still shown.
        facts->checkSumField = facts->knownLayout ? checkSumFieldOffset(mem) : std::nullopt;
        if (facts->checkSumField)
            facts->storedCheckSum = mem.u32(*facts->checkSumField);
        task.deliver([this, facts] { showImageFacts(*facts); });

        const std::optional<std::uint32_t> sum = imageCheckSum(mem, facts->checkSumField, stage(task, 0, 3));
        if (!sum)
            return;
        // Three outcomes besides a match: no stored value leaves the label blank, a stored 0 reads
        // as never set, and other values are compared. Zero is tested before the comparison, so it
        // is not reported as a mismatch.
        task.deliver([this, sum = *sum, facts] {
            setValue(Edit_CheckSum_Computed, hexText(sum, 8));
            if (!facts->storedCheckSum)
                Label_CheckSum->setText(QString());
            else if (*facts->storedCheckSum == 0)
                Label_CheckSum->setText(QStringLiteral("未设置校验和"));
            else
                Label_CheckSum->setText(*facts->storedCheckSum == sum ? QStringLiteral("校验和一致")
                                                                      : QStringLiteral("校验和不一致"));
        });

        const std::optional<FileDigests> digests = fileDigests(mem, stage(task, 3, 50));
        if (!digests)
            return;
        task.deliver([this, d = *digests] {
            setValue(Edit_MD5, fromCore(d.md5));
            setValue(Edit_SHA1, fromCore(d.sha1));
            setValue(Edit_SHA256, fromCore(d.sha256));
            setValue(Edit_SHA512, fromCore(d.sha512));
        });

        const std::optional<std::string> tlsh = tlshDigest(mem, stage(task, 50, 100));
        // An empty result can mean a stopped pass as well as a file that has no TLSH. Asking
        // running() first keeps a stop from producing the note about too few bytes.
        if (!task.running())
            return;
        task.deliver([this, tlsh] {
            setValue(Edit_Tlsh, tlsh ? fromCore(*tlsh) : QString());
            if (!tlsh)
                addNote(QStringLiteral("TLSH：字节太少或取值太单一，没有摘要"));
        });
    });

    // The regions and the graph, ssdeep, the regions' MD5s, then the
    // Authenticode digests. Our choice: the six file digests first on both
    // threads, so that they are ready soonest; the two threads carry about
    // the same work.
    m_secondWorker.start([this, layout](Worker::Task& task) {
        const LoaderImage& image = layout->loader();
        const ByteView mem = layout->mem();
        const OverlayFacts overlay = overlayFacts(image);
        auto regions = std::make_shared<std::vector<FileRegion>>(fileRegions(image, overlay));
        // One range per region, in the same order, so that the entropies in map->ranges can be
        // matched to the regions by position.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
        for (const FileRegion& r : *regions)
            ranges.emplace_back(r.offset, r.size);
        std::optional<EntropyMap> map = entropyMap(mem, ranges, kGraphPoints, stage(task, 0, 5));
        if (!map)
            return;
        // The list, the bands and the curve are filled in one delivery, so no repaint comes
        // between the bands and the file size that scales them.
        task.deliver([this, regions, map = std::make_shared<EntropyMap>(std::move(*map)), size = mem.size()] {
            m_regions->setRegions(*regions, map->ranges);
            Image_Entropy->setRegions(*regions);
            Image_Entropy->setSeries(map->series, size);
            // The overlay, when there is one, is looked for at the end of the list; its entropy is
            // then the last of map->ranges.
            if (!regions->empty() && regions->back().kind == FileRegion::Kind::Overlay)
                setValue(Edit_OverlayEntropy, entropyText(map->ranges.back()));
        });

        const std::optional<std::string> ssdeep = ssdeepDigest(mem, stage(task, 5, 60));
        // As with TLSH, a stop is ruled out before an empty result is explained as input too
        // large.
        if (!task.running())
            return;
        task.deliver([this, ssdeep] {
            setValue(Edit_Ssdeep, ssdeep ? fromCore(*ssdeep) : QString());
            if (!ssdeep)
                addNote(QStringLiteral("ssdeep：libfuzzy 不接受这么大的输入"));
        });

        std::vector<std::string> md5s;
        for (std::size_t i = 0; i < regions->size(); ++i) {
            // Tells the progress before each region and ends the job when told to stop. With four
            // regions, the third reports 60000 + 20000 * 2 / 4 = 70000 of 100000, or 70 per cent.
            if (!task.progress(60 * 1000 + 20 * 1000 * i / regions->size(), 100 * 1000))
                return;
            const FileRegion& r = (*regions)[i];
            // A region that subview() refuses is hashed as an empty view instead of being skipped:
            // the model matches digests to rows by position, so there must be one for each region.
            md5s.push_back(md5Hex(mem.subview(r.offset, r.size).value_or(ByteView())));
        }
        std::string overlayDigest = overlaySha256(image);
        // Declared mutable because the digests are moved out of the capture into the model.
        task.deliver([this, md5s = std::move(md5s), overlayDigest = std::move(overlayDigest)]() mutable {
            m_regions->setMd5s(std::move(md5s));
            setValue(Edit_OverlaySHA256, fromCore(overlayDigest));
        });

        const std::optional<AuthenticodeDigests> authenticode = authenticodeDigests(mem, stage(task, 80, 100));
        // An image that is not recognised also gives an empty result, so the stop is tested first
        // here too.
        if (!task.running())
            return;
        task.deliver([this, authenticode] {
            if (authenticode) {
                setValue(Edit_Authentihash_SHA1, fromCore(authenticode->sha1));
                setValue(Edit_Authentihash_SHA256, fromCore(authenticode->sha256));
            } else {
                // Emptying the edits leaves their placeholder alone; workerEnded() changes it once
                // both jobs are done.
                setValue(Edit_Authentihash_SHA1, QString());
                setValue(Edit_Authentihash_SHA256, QString());
                addNote(QStringLiteral("不是可识别的 PE 映像：没有 Authenticode 摘要"));
            }
        });
    });
}

// Fills in what the first job read from the headers, ahead of its slow passes. Where a value is
// absent its edit is cleared and, for all but the overlay, a note says why; the overlay edits say
// so themselves.
void Tfrm_FILEINFO::showImageFacts(const Facts& f)
{
    setValue(Edit_Imphash, fromCore(f.imphash));
    if (f.imphash.empty())
        addNote(QStringLiteral("导入表中没有带名称或序号的导入：没有 imphash"));
    for (const std::string& n : f.imphashNotes)
        addNote(QStringLiteral("imphash：") + fromCore(n));
    setValue(Edit_RichHash, fromCore(f.richHash));
    // Two separate reasons for the same empty edit: no header at all, or one in which the hash
    // could not be formed.
    if (!f.richFound)
        addNote(QStringLiteral("没有 Rich 头：没有 Rich hash"));
    else if (f.richHash.empty())
        addNote(QStringLiteral("Rich 头找不到 DanS：没有 Rich hash"));
    if (f.storedCheckSum) {
        setValue(Edit_CheckSum_Stored, hexText(*f.storedCheckSum, 8));
    } else {
        setValue(Edit_CheckSum_Stored, QString());
        addNote(QStringLiteral("读不到可选头的 CheckSum 字段"));
    }
    if (f.overlay.start) {
        setValue(Edit_OverlayOffset, hexText(*f.overlay.start, 8));
        setValue(Edit_OverlaySize, hexText(f.overlay.size, 8));
    } else {
        for (QLineEdit* e : {Edit_OverlayOffset, Edit_OverlaySize, Edit_OverlayEntropy, Edit_OverlaySHA256}) {
            setValue(e, QString());
            // Replaces the "计算中…" text now, so that workerEnded(), which looks for exactly that
            // text, keeps this more precise one.
            e->setPlaceholderText(QStringLiteral("无附加数据"));
        }
    }
    if (!f.certificateTable)
        Label_OverlayCertificate->setText(QStringLiteral("没有证书表"));
    else
        Label_OverlayCertificate->setText(f.overlay.certificateInOverlay ? QStringLiteral("证书表位于附加数据中")
                                                                         : QStringLiteral("证书表不在附加数据中"));
    for (const std::string& n : f.overlay.notes)
        addNote(QStringLiteral("附加数据：") + fromCore(n));
}

// Adds to the notes already there and shows the whole list anew, one to a line. Both jobs and the
// failed signal use it, so the order follows the deliveries.
void Tfrm_FILEINFO::addNote(const QString& note)
{
    m_notes << note;
    showNotes(Label_Notes, m_notes.join(QLatin1Char('\n')));
}

void Tfrm_FILEINFO::showProgress()
{
    // Each job runs from 0 to 100 on its own: at 26 and 80 the bar shows 53.
    ProgressBar1->setValue((m_percent[0] + m_percent[1]) / 2);
}

// Runs once for each worker, and the first call only lowers the count. The test before the
// decrement keeps the count from going below zero.
void Tfrm_FILEINFO::workerEnded()
{
    if (m_running > 0)
        --m_running;
    if (m_running > 0)
        return;
    ProgressBar1->setValue(100);
    ProgressBar1->hide();
    // The edits are then searched for those still empty with the running placeholder; ones with a
    // value or another placeholder are left as they are.
    Label_Status->setText(QStringLiteral("计算完成"));
    // What was never filled has no value: no placeholder promising one.
    for (const Field& f : kFields)
        if ((this->*f.edit)->text().isEmpty() && (this->*f.edit)->placeholderText() == QStringLiteral("计算中…"))
            (this->*f.edit)->setPlaceholderText(QStringLiteral("无"));
}

// Waiting for one after the other costs no more than the slower of the two, since both are already
// running.
void Tfrm_FILEINFO::waitUntilFinished()
{
    m_worker.waitUntilFinished();
    m_secondWorker.waitUntilFinished();
}

void Tfrm_FILEINFO::closeEvent(QCloseEvent* event)
{
    // Nothing keeps hashing for a window no one sees.
    m_worker.stop();
    m_secondWorker.stop();
    FormWindow::closeEvent(event);
}

// Gives the figures as far as they are known at the moment: a value still being computed appears
// as its name with nothing after it.
QString Tfrm_FILEINFO::allText() const
{
    QStringList lines;
    for (const Field& f : kFields) {
        lines << QString::fromLatin1(f.name) + QStringLiteral(": ") + (this->*f.edit)->text();
        // Comparing the member pointer finds the row of the computed sum, so that the verdict
        // stands directly below the two checksums.
        if (f.edit == &Tfrm_FILEINFO::Edit_CheckSum_Computed && !Label_CheckSum->text().isEmpty())
            lines << QStringLiteral("CheckSum 校验: ") + Label_CheckSum->text();
    }
    if (!Label_OverlayCertificate->text().isEmpty())
        lines << QStringLiteral("证书表: ") + Label_OverlayCertificate->text();
    for (int row = 0; row < m_regions->rowCount(); ++row) {
        const auto r = static_cast<std::size_t>(row);
        // All five texts go into a single arg() call, which replaces the markers at once. In
        // chained calls a section name containing "%2" would have been filled in by the next one.
        QString line = QStringLiteral("区域 %1: 偏移 %2，大小 %3，熵 %4，MD5 %5")
                           .arg(m_regions->cell(r, 0), m_regions->cell(r, 1), m_regions->cell(r, 2),
                                m_regions->cell(r, 3), m_regions->cell(r, 4));
        if (const QString hint = m_regions->cell(r, 5); !hint.isEmpty())
            line += QStringLiteral("，") + hint;
        lines << line;
    }
    for (const QString& n : m_notes)
        lines << QStringLiteral("说明: ") + n;
    // The last line ends with a line break too, so that text pasted after it starts on a line of
    // its own.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void Tfrm_FILEINFO::Btn_CopyAllClick()
{
    QGuiApplication::clipboard()->setText(allText());
}

void Tfrm_FILEINFO::Btn_RichClick()
{
    // Passes on the buffer, not the layout taken in FormShow() from which the figures here were
    // made.
    Tfrm_RICH::open(m_mem, m_sink);
}

void Tfrm_FILEINFO::Image_EntropyClick(std::uint64_t offset)
{
    ViewRequests* requests = viewRequests();
    // Asks for the single byte under the click. The message covers both a missing handler and a
    // refused request; while the jobs are still running, workerEnded() later writes over it.
    if (!requests || !requests->showBytes(offset, 1))
        Label_Status->setText(QStringLiteral("十六进制视图不可用"));
}

} // namespace vellumark
