#include "app/Unit_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <vector>

#include "widgets/UiCommon.h"
#include "app/Unit_frm_About.h"
#include "core/image/FileRead.h"
#include "core/text/HexFormat.h"
#include "core/image/LoadCheck.h"
#include "core/text/Messages.h"
#include "core/image/Unit_main.h"
#include "views/address/Unit_frm_ADDR.h"
#include "views/directories/Unit_frm_DIRCTORY.h"
#include "views/headers/Unit_frm_DOS.h"
#include "views/headers/Unit_frm_PE.h"
#include "views/sections/Unit_frm_SECTION.h"

namespace vellumark {

TFrm_main* Frm_main = nullptr;

namespace {

// An error inside the load's traps: the user sees "err".
struct LoadError {};

QPushButton* makeButton(QWidget* parent, const QString& caption, const QString& name, int y)
{
    auto* b = new QPushButton(caption, parent);
    nameControl(b, name);
    b->setGeometry(8, y, 81, 33);
    return b;
}

QLabel* makeSummaryLabel(QWidget* parent, const QString& name, const QString& what, int y)
{
    QLabel* l = valueLabel(parent, name, what);
    l->setFont(tahomaPointFont(10, true));
    l->setWordWrap(true);
    l->setGeometry(8, y, 470, 40);
    return l;
}

} // namespace

bool AppMessage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Drop || watched != &m_main)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList paths = droppedLocalFiles(drop->mimeData());
    if (paths.isEmpty())
        return false;
    // The drop is released and handled whatever the load does.
    drop->acceptProposedAction();
    reportErrors(m_main.sink, [&] { m_main.loadDroppedFiles(paths); });
    return true;
}

namespace {
const QString kFolderKey = QStringLiteral("OpenDialog1/Folder");
} // namespace

QString rememberedFolder()
{
    return QSettings().value(kFolderKey).toString();
}

void rememberFolder(const QString& folder)
{
    QSettings().setValue(kFolderKey, folder);
}

QStringList droppedLocalFiles(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            return {};
        paths.push_back(url.toLocalFile());
    }
    return paths;
}

TFrm_main::TFrm_main(MessageSink& messageSink)
    : sink(messageSink), OpenDialog1([this] { return makeOpenDialog(); }), m_startFolder(QDir::currentPath()),
      m_hook(*this)
{
    setWindowTitle(QStringLiteral("Vellumark(2.1)"));
    setFont(tahomaPointFont(8));
    setFixedSize(594, 368);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Panel1 = new QFrame(this);
    nameControl(Panel1, QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setGeometry(0, 0, 594, 368);

    Edit1 = new QLineEdit(Panel1);
    Edit1->setReadOnly(true);
    // Drops land on the window, not in the edit.
    Edit1->setAcceptDrops(false);
    nameControl(Edit1, QStringLiteral("Edit1"), QStringLiteral("文件路径"));
    Edit1->setGeometry(8, 8, 337, 25);

    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setText(QStringLiteral("打开文件"));
    nameControl(SpeedButton1, QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(351, 8, 81, 25);

    Btn_DOS = makeButton(Panel1, QStringLiteral("DOS头信息"), QStringLiteral("Btn_DOS"), 48);
    Btn_PE = makeButton(Panel1, QStringLiteral("PE头信息"), QStringLiteral("Btn_PE"), 93);
    Btn_SECTION = makeButton(Panel1, QStringLiteral("节表信息"), QStringLiteral("Btn_SECTION"), 138);
    Btn_DIRCTORY = makeButton(Panel1, QStringLiteral("数据目录表"), QStringLiteral("Btn_DIRCTORY"), 183);
    Btn_Addr = makeButton(Panel1, QStringLiteral("地址计算"), QStringLiteral("Btn_Addr"), 228);
    Btn_About = makeButton(Panel1, QStringLiteral("关于"), QStringLiteral("Btn_About"), 273);

    panle3 = new QFrame(Panel1);
    nameControl(panle3, QStringLiteral("panle3"));
    panle3->setFrameShape(QFrame::NoFrame);
    panle3->setGeometry(100, 48, 486, 258);
    Label5 = makeSummaryLabel(panle3, QStringLiteral("Label5"), QStringLiteral("运行平台和文件类型"), 8);
    Label6 = makeSummaryLabel(panle3, QStringLiteral("Label6"), QStringLiteral("节的个数"), 56);
    Label7 = makeSummaryLabel(panle3, QStringLiteral("Label7"), QStringLiteral("数字签名"), 104);

    runReportDialog = [](QFileDialog& dialog) -> std::optional<QString> {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
    runOpenDialog = [](QFileDialog& dialog) -> std::optional<QString> {
        const int result = dialog.exec();
        // Enter on a typed path can leave the name field's completion list
        // open after the dialog closes, holding the mouse until clicked away.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };

    connect(SpeedButton1, &QToolButton::clicked, this, &TFrm_main::SpeedButton1Click);
    connect(Btn_DOS, &QPushButton::clicked, this, &TFrm_main::Btn_DOSClick);
    connect(Btn_PE, &QPushButton::clicked, this, &TFrm_main::Btn_PEClick);
    connect(Btn_SECTION, &QPushButton::clicked, this, &TFrm_main::Btn_SECTIONClick);
    connect(Btn_DIRCTORY, &QPushButton::clicked, this, &TFrm_main::Btn_DIRCTORYClick);
    connect(Btn_Addr, &QPushButton::clicked, this, &TFrm_main::Btn_AddrClick);
    connect(Btn_About, &QPushButton::clicked, this, &TFrm_main::Btn_AboutClick);

    // The menu bar stands above the client area, which keeps its size and
    // layout: the window grows by the bar's height only.
    buildMainMenu();
    const int menuHeight = MainMenu->sizeHint().height();
    MainMenu->setGeometry(0, 0, 594, menuHeight);
    Panel1->move(0, menuHeight);
    setFixedSize(594, 368 + menuHeight);
    centerOnScreen(this);
    pruneRecentFiles();

    FormCreate();
}

QFileDialog* TFrm_main::makeOpenDialog()
{
    auto* dialog = new QFileDialog(this);
    nameControl(dialog, QStringLiteral("OpenDialog1"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    // Shown by its description; "*.*" means every file, with or without a dot.
    dialog->setNameFilters({QStringLiteral("*.dll;*.exe;*.ocx;*.sys;*.drv; (*.dll *.exe *.ocx *.sys *.drv)"),
                           QStringLiteral("*.*; (*)")});
    dialog->selectNameFilter(dialog->nameFilters().first());

    return dialog;
}

TFrm_main::~TFrm_main()
{
    if (qApp)
        qApp->removeEventFilter(&m_hook);
    if (Frm_main == this)
        Frm_main = nullptr;
    if (viewRequests() == &requests)
        setViewRequests(nullptr);
}

void TFrm_main::FormCreate()
{
    Frm_main = this;
    setViewRequests(&requests);
    setAcceptDrops(true);
    qApp->installEventFilter(&m_hook);
}

void TFrm_main::FormClose()
{
    mem.replace({});
    // Every other window ends with the main window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            w->close();
    QCoreApplication::quit();
}

void TFrm_main::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void TFrm_main::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedLocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TFrm_main::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppedLocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TFrm_main::setViewButtonsEnabled(bool enabled)
{
    for (QPushButton* b : {Btn_DOS, Btn_PE, Btn_SECTION, Btn_DIRCTORY, Btn_Addr})
        b->setEnabled(enabled);
}

TFrm_main::LoadOutcome TFrm_main::loadSequence()
{
    const QString path = Edit1->text();
    // Our choice: the folder of every file the load is tried on is kept, loaded
    // or not, as long as the folder exists; a missing folder keeps the last one.
    if (const QDir folder = QFileInfo(path).absoluteDir(); !path.isEmpty() && folder.exists())
        rememberFolder(folder.absolutePath());
    Summary summary;
    try {
        // If the file cannot be read the buffer keeps the previous file.
        if (!readWholeFile(QFile::encodeName(path).toStdString(), mem))
            throw LoadError{};
        switch (checkDosHeader(mem.view())) {
        case DosCheck::TooShort:
            throw LoadError{};
        case DosCheck::NotMZ:
            setViewButtonsEnabled(false);
            Label5->clear();
            Label6->clear();
            Label7->clear();
            return LoadOutcome::NotMZ;
        case DosCheck::MZ:
            break;
        }
        setViewButtonsEnabled(true);
        rememberRecentFile(QFileInfo(path).absoluteFilePath());
        summary = summarise(mem.view(), sink);
        if (summary.outcome == Summary::Outcome::LfanewOutsideFile)
            throw ReportedError(lfanewCheckFailure());
        if (summary.outcome == Summary::Outcome::NoMachine)
            throw LoadError{};
    } catch (const LoadError&) {
        sink.message(msg::kErr);
        return LoadOutcome::Trapped;
    }
    if (summary.outcome == Summary::Outcome::OtherMachine)
        return LoadOutcome::OtherMachine;
    // Not trapped: a failed check reaches the error report.
    if (summary.outcome == Summary::Outcome::BadSignature)
        throw ReportedError(signatureCheckFailure());

    try {
        writeSummary(summary);
    } catch (const LoadError&) {
        sink.message(msg::kErr);
        return LoadOutcome::SummaryError;
    }
    return LoadOutcome::Summarised;
}

void TFrm_main::writeSummary(const Summary& summary)
{
    Label5->setText((summary.x64 ? QStringLiteral("该文件的运行平台为：x64 ,文件类型为：")
                                 : QStringLiteral("该文件的运行平台为：x86 ,文件类型为："))
                    + fromCore(summary.kind));
    // The lines written so far keep their texts when a later one fails.
    if (!summary.numberOfSections)
        throw LoadError{};
    Label6->setText(QStringLiteral("该文件的有 ") + QString::number(*summary.numberOfSections)
                    + QStringLiteral(" 个节"));
    // Entry 4 is the certificate table: only its address is looked at.
    if (!summary.securityAddress)
        throw LoadError{};
    Label7->setText(*summary.securityAddress != 0 ? QStringLiteral("该文件有数字签名")
                                                  : QStringLiteral("该文件无数字签名"));
}

void TFrm_main::loadDroppedFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        Edit1->setText(path);
        const LoadOutcome outcome = loadSequence();
        if (outcome == LoadOutcome::Trapped || outcome == LoadOutcome::NotMZ)
            return;
    }
}

void TFrm_main::openOnStart(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QStringList absolute;
    for (const QString& p : paths)
        absolute.push_back(QFileInfo(p).absoluteFilePath());
    // Queued, so that the window is on the screen before the first message box.
    QTimer::singleShot(0, this, [this, absolute] { reportErrors(sink, [&] { loadDroppedFiles(absolute); }); });
}

void TFrm_main::SpeedButton1Click()
{
    // Our choice: the dialog opens in the folder of the file last chosen,
    // dropped or named on the command line, in this run or an earlier one;
    // before any, in the folder the program started in. A path typed into
    // the dialog, or a drop, would otherwise leave it elsewhere.
    const QString kept = rememberedFolder();
    QDir folder(kept.isEmpty() ? m_startFolder : kept);
    if (!folder.exists())
        folder = QDir(m_startFolder);
    if (folder.exists())
        OpenDialog1->setDirectory(folder);
    const std::optional<QString> chosen = runOpenDialog(*OpenDialog1);
    if (!chosen)
        return;
    Edit1->setText(*chosen);
    reportErrors(sink, [this] { loadSequence(); });
}

template <class View>
View* TFrm_main::launch(const QString& prefix)
{
    if (Edit1->text().isEmpty())
        return nullptr;
    auto* view = new View(mem, sink);
    view->setWindowTitle(literalTitle(prefix + Edit1->text()));
    showModeless(view);
    return view;
}

// The request for a section row opens the section view itself.
template TFrm_SECTION* TFrm_main::launch<TFrm_SECTION>(const QString& prefix);

void TFrm_main::Btn_DOSClick() { launch<Tfrm_DOS>(QStringLiteral("DOS头__")); }
void TFrm_main::Btn_PEClick() { launch<TFrm_PE>(QStringLiteral("NT映像头__")); }
void TFrm_main::Btn_SECTIONClick() { launch<TFrm_SECTION>(QStringLiteral("节表信息__")); }
void TFrm_main::Btn_AddrClick() { launch<TFrm_Addr>(QStringLiteral("地址计算__")); }

void TFrm_main::Btn_DIRCTORYClick() { launch<Tfrm_DIRCTORY>(QStringLiteral("数据目录表__")); }

void TFrm_main::Btn_AboutClick()
{
    showModeless(new TFrm_About(sink));
}

} // namespace vellumark
