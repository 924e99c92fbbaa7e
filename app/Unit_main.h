#pragma once
// The main window: owns the image buffer, loads and checks a file, writes the
// summary, and launches the views.

#include <QFileDialog>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/image/ByteView.h"
#include "core/image/LoadCheck.h"
#include "core/text/MessageSink.h"
#include "widgets/LazyWidget.h"
#include "widgets/ViewRequests.h"

class QAction;
class QFrame;
class QMenu;
class QMenuBar;
class QMimeData;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vellumark {

class TFrm_main;
class Tfrm_HEX;

// The application-wide hook: sees every event before it is dispatched and
// hands a drop of files on the main window to its load-the-list function.
class AppMessage final : public QObject {
    Q_OBJECT
public:
    explicit AppMessage(TFrm_main& main) : m_main(main) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFrm_main& m_main;
};

class TFrm_main : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_main(MessageSink& sink);
    ~TFrm_main() override;

    // How a load ended, for the rules of a multi-file drop.
    enum class LoadOutcome { Summarised, OtherMachine, Trapped, NotMZ, SummaryError };

    // The load sequence on the path now in Edit1. A failed consistency check
    // throws ReportedError, which the caller's error boundary reports.
    LoadOutcome loadSequence();
    // Loads each dropped file in turn, stopping where the drop rules say.
    void loadDroppedFiles(const QStringList& paths);
    // Files named on the command line: loaded like a drop once the event
    // loop runs, relative paths taken from the working directory now.
    void openOnStart(const QStringList& paths);

    void SpeedButton1Click();
    void Btn_DOSClick();
    void Btn_PEClick();
    void Btn_SECTIONClick();
    void Btn_DIRCTORYClick();
    void Btn_AddrClick();
    void Btn_AboutClick();

    // Runs the open-file dialog; replaced in tests. Empty when cancelled.
    std::function<std::optional<QString>(QFileDialog&)> runOpenDialog;
    // Runs the export's save dialog; replaced in tests. Empty when cancelled.
    std::function<std::optional<QString>(QFileDialog&)> runReportDialog;
    // 文件 → 导出报告…: the loaded file's report, to a file the user names.
    void exportReport();
    // 文件 → 比较文件…: the loaded file against one chosen in the open dialog.
    void compareWithFile();

    ImageBuffer mem;
    MessageSink& sink;

    QFrame* Panel1;
    QFrame* panle3;
    QLineEdit* Edit1;
    QToolButton* SpeedButton1;
    // Made when the open button first needs it: building a file dialog is
    // the costliest part of starting the window.
    LazyWidget<QFileDialog> OpenDialog1;
    QPushButton* Btn_DOS;
    QPushButton* Btn_PE;
    QPushButton* Btn_SECTION;
    QPushButton* Btn_DIRCTORY;
    QPushButton* Btn_Addr;
    QPushButton* Btn_About;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;

    // Above the client area, which keeps its own layout: every view and tool
    // by name, recent files, the open windows.
    QMenuBar* MainMenu;
    QMenu* Menu_File;
    QMenu* Menu_Recent;
    QMenu* Menu_View;
    QMenu* Menu_Tools;
    QMenu* Menu_Window;
    QMenu* Menu_Help;
    // The report and the comparison of the loaded file with another.
    QAction* Action_ExportReport;
    QAction* Action_Compare;

    // Adds a tool's item to 工具, which shows once it has one. `open` runs
    // only after a file was chosen, as the view buttons do, under the error
    // boundary.
    QAction* addTool(const QString& text, const QString& objectName, const QKeySequence& shortcut,
                     std::function<void()> open);
    // Opens the file at `path` as the dialog does when it is chosen there.
    void openPath(const QString& path);
    // Closes every window but this one.
    void closeAllViews();
    // What "show these bytes" and "open this RVA" reach; the tools register here.
    ViewRequestHandlers requests;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;

private:
    void FormCreate();
    QFileDialog* makeOpenDialog();
    void FormClose();
    void setViewButtonsEnabled(bool enabled);
    void writeSummary(const Summary& summary);
    template <class View>
    View* launch(const QString& prefix);
    // The hex view of the file loaded now, opened when there is none, showing
    // [offset, offset + length).
    bool showBytes(std::uint64_t offset, std::uint64_t length);
    bool showRvaBytes(std::uint32_t rva, std::uint64_t length);
    Tfrm_HEX* hexView();
    bool showStructure(Structure kind, int index);
    bool findCalls(std::uint32_t iatSlotRva);
    void buildMainMenu();
    void fillRecentMenu();
    void fillViewMenu();
    void fillWindowMenu();
    void showManual();

    // Where the open-file dialog starts when no folder is remembered.
    QString m_startFolder;
    AppMessage m_hook;
    // One hex view per loaded file: a request goes to it while it shows the file loaded now.
    QPointer<QWidget> m_hexView;
};

// The one main window of the process.
extern TFrm_main* Frm_main;

// Local files named by a drop's URLs, in order; empty when any is not a local file.
QStringList droppedLocalFiles(const QMimeData* mime);

// The folder the open-file dialog starts in, kept across runs in the user's
// settings; empty when none is kept.
QString rememberedFolder();
void rememberFolder(const QString& folder);

// The files opened last, newest first, at most kRecentFiles, kept across runs
// in the same settings.
inline constexpr int kRecentFiles = 10;
QStringList recentFiles();
void rememberRecentFile(const QString& path);
void clearRecentFiles();
// Drops the files that no longer exist; done once at start.
void pruneRecentFiles();

} // namespace vellumark
